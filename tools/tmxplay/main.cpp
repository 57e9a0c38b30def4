// tmxplay: checks, plays and plots XML effect files.
//   tmxplay check FILE...
//   tmxplay play FILE [--repeats N] [--gain G] [--effect-gain G]
//   tmxplay plot FILE -o OUT.svg|OUT.png
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tmxplay/check_command.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/play_command.h"
#include "tools/tmxplay/plot_command.h"
#include "tremmox/itremmox.h"

namespace {

using namespace tremmox::tmxplay;

// --repeats: a count from 1, or INFINITE (also "endless").
std::string ParseRepeats(const std::string& text, uint32_t* repeats) {
  if (text == "INFINITE" || text == "infinite" || text == "endless") {
    *repeats = INFINITE;
    return {};
  }
  size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-' || value == 0 ||
      value >= INFINITE) {
    return "give a number of cycles from 1 to 4294967294, or INFINITE";
  }
  *repeats = static_cast<uint32_t>(value);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Checks, plays and plots Tremmox XML effect files."};
  app.require_subcommand(1);

  std::vector<std::string> checkFiles;
  CLI::App* check = app.add_subcommand(
      "check", "Load each file through the Tremmox library and print OK, or the error code, "
               "its description, the line and column where known, and what to do. Exit status 0 "
               "only when every file loads.");
  check->add_option("FILE", checkFiles, "effect files")->required()->check(CLI::ExistingFile);

  PlayOptions play;
  std::string repeatsText = "1";
  CLI::App* playCommand = app.add_subcommand(
      "play", "Play an effect file on the seat through the Tremmox library, showing progress and "
              "the zone amplitudes; returns when it ends. Ctrl-C stops it and leaves the seat "
              "silent.");
  playCommand->add_option("FILE", play.file, "effect file")->required()->check(CLI::ExistingFile);
  playCommand
      ->add_option("--repeats", repeatsText, "how many cycles to play, or INFINITE (default 1)")
      ->check([&](const std::string& text) { return ParseRepeats(text, &play.repeats); });
  playCommand->add_option("--gain", play.gain, "overall gain in percent, 0 to 100 (default 100)")
      ->check(CLI::Range(0, 100));
  playCommand
      ->add_option("--effect-gain", play.effectGain,
                   "the effect's gain in percent, 0 to 100 (default 100)")
      ->check(CLI::Range(0, 100));

  PlotOptions plot;
  CLI::App* plotCommand = app.add_subcommand(
      "plot", "Draw an effect file: one lane per zone, each vibration's curve over one cycle, "
              "looped vibrations repeated, endless points marked. Needs neither the library nor "
              "a seat.");
  plotCommand->add_option("FILE", plot.file, "effect file")->required()->check(CLI::ExistingFile);
  plotCommand->add_option("-o,--output", plot.output, "the image to write, *.svg or *.png")
      ->required();
  plotCommand->add_option("--width", plot.width, "image width in pixels (default 1000)")
      ->check(CLI::Range(400, 10000));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  try {
    if (check->parsed()) return RunCheck(checkFiles);
    if (playCommand->parsed()) return RunPlay(play);
    if (plotCommand->parsed()) return RunPlot(plot);
  } catch (const std::exception& e) {
    std::cerr << "tmxplay: " << e.what() << std::endl;
    return kExitFailed;
  }
  return kExitUsage;
}
