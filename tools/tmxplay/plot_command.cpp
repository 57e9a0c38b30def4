/*
 * Runs the plot subcommand: checks the output name's suffix, reads the effect file with the
 * loader, builds an SVG document from it, then writes that document as it is or, in builds
 * defining TREMMOX_TMXPLAY_PNG, hands it to the PNG exporter. The suffix checks come before the
 * file is read, so a wrong output type is reported as a usage error without touching the input.
 * The SVG is built in both cases, since the PNG is drawn from it. Each failure prints one line on
 * standard error and returns its exit code.
 */
#include "tools/tmxplay/plot_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/tmxplay/effect_file.h"
#include "tools/tmxplay/error_report.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/svg_plot.h"
#ifdef TREMMOX_TMXPLAY_PNG
#include "tools/tmxplay/png_export.h"
#endif

namespace tremmox::tmxplay {
namespace {

namespace fs = std::filesystem;

// Byte-wise and case-sensitive, so "plot.SVG" is rejected as an unknown type; a text shorter than
// the suffix gives false.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string* error) {
  // Creates the file or truncates it; the stream's state after close() reflects open, write and
  // flush failures alike.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // *error is set only on failure; on success it is left untouched.
  if (!out) *error = std::strerror(errno);
  return static_cast<bool>(out);
}

}  // namespace

int RunPlot(const PlotOptions& options) {
  const bool svg = EndsWith(options.output, ".svg");
  const bool png = EndsWith(options.output, ".png");
  if (!svg && !png) {
    std::cerr << "tmxplay plot: " << options.output
              << ": unknown output type; name the output file *.svg or *.png" << std::endl;
    return kExitUsage;
  }
#ifndef TREMMOX_TMXPLAY_PNG
  // Without the PNG exporter, a .png name is a usage error, reported before the effect file is
  // read.
  if (png) {
    std::cerr << "tmxplay plot: " << options.output
              << ": this tmxplay was built without Qt (TREMMOX_BUILD_GUI=OFF) and writes SVG "
                 "only; name the output *.svg, or rebuild with TREMMOX_BUILD_GUI=ON"
              << std::endl;
    return kExitUsage;
  }
#endif
  const EffectFile file = ReadEffectFile(options.file);
  if (file.code != 0) {
    std::cerr << LoadErrorReport(options.file, file.row, file.column, file.code,
                                 ErrorText(file.code))
              << std::endl;
    return kExitFailed;
  }
  PlotInput input;
  // Only the last path component titles the plot, e.g. "effects/wave.txt" gives "wave.txt".
  input.title = fs::path(options.file).filename().string();
  input.effect = file.effect;
  input.vibrationNames = file.vibrationNames;
  input.width = options.width;
  const std::string document = SvgPlot(input);

  std::string error;
  bool written = false;
#ifdef TREMMOX_TMXPLAY_PNG
  if (png) written = WritePng(document, options.output, &error);
#endif
  // Exactly one of svg and png is true at this point, so exactly one branch writes; written stays
  // false only if that write failed.
  if (svg) written = WriteFile(options.output, document, &error);
  if (!written) {
    std::cerr << "tmxplay plot: cannot write " << options.output << ": " << error
              << "; check that its folder exists and can be written" << std::endl;
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace tremmox::tmxplay
