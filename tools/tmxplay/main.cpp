// tmxplay: checks, plays and plots XML effect files; lists and silences
// seats.
//   tmxplay check FILE...
//   tmxplay play FILE [--repeats N] [--gain G] [--effect-gain G]
//   tmxplay plot FILE -o OUT.svg|OUT.png
//   tmxplay seats
//   tmxplay silence
// Exit status: 0 done, 1 the work failed, 2 bad arguments, 130 play stopped
// by Ctrl-C.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/path_argument.h"
#include "cli/unknown_command.h"
#include "cli/version_text.h"
#include "tools/tmxplay/check_command.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/play_command.h"
#include "tools/tmxplay/plot_command.h"
#include "tools/tmxplay/seats_command.h"
#include "tremmox/itremmox.h"

namespace {

using namespace tremmox::tmxplay;

// --repeats: a count from 1, or INFINITE (also "endless").
std::string ParseRepeats(const std::string& text, uint32_t* repeats) {
  // The three spellings are matched exactly, so variants such as "Infinite" go on to the number
  // parse and fail there.
  if (text == "INFINITE" || text == "infinite" || text == "endless") {
    *repeats = INFINITE;
    return {};
  }
  size_t used = 0;
  unsigned long long value = 0;
  try {
    // used receives the count of characters consumed; e.g. "3x" consumes 1 of 2 and is refused
    // below.
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    // stoull throws on text with no digits or on a value too large for unsigned long long; a used
    // of 0 turns either case into the refusal below.
    used = 0;
  }
  // The leading minus is checked because stoull accepts a negative sign and wraps the value.
  // INFINITE itself is reserved for the spellings above, so the largest count is one below it.
  if (used != text.size() || text.empty() || text[0] == '-' || value == 0 ||
      value >= INFINITE) {
    return "give a number of cycles from 1 to 4294967294, or INFINITE";
  }
  *repeats = static_cast<uint32_t>(value);
  return {};
}

// CLI11 check of a path argument: empty, a directory or a FIFO is refused.
const CLI::Validator kRegularFile(
    [](const std::string& path) { return tremmox::tools::RefuseFile(path); }, "FILE");

// The file a command is to read: "" when it can be, else the message
// (its name and the system's reason).
std::string Unreadable(const char* command, const std::string& file) {
  const std::string problem = tremmox::tools::ReadProblem(file);
  // An empty result stays empty so callers can test it; otherwise the message gets the command's
  // prefix.
  return problem.empty() ? problem : std::string("tmxplay ") + command + ": " + problem;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Checks, plays and plots Tremmox XML effect files; lists and silences seats.\n"
               "Exit status: 0 done, 1 the work failed, 2 bad arguments, 130 play stopped by "
               "Ctrl-C.",
               "tmxplay"};
  // Exactly one subcommand must be given; anything else makes parse throw.
  app.require_subcommand(1);
  app.set_version_flag("--version", tremmox::tools::VersionText("tmxplay"));

  std::vector<std::string> checkFiles;
  CLI::App* check = app.add_subcommand(
      "check", "Load each file through the Tremmox library (or, when the library is not "
               "registered, with the same loader built into tmxplay) and print OK, or the error "
               "code, its description, the line and column where known, and what to do. Exit "
               "status 0 only when every file loads (a missing or unreadable file fails, 1).");
  // kRegularFile is applied to each file, so a single directory or FIFO among them fails the whole
  // parse with status 2.
  check->add_option("FILE", checkFiles, "effect files")->required()->check(kRegularFile);

  PlayOptions play;
  std::string repeatsText = "1";
  CLI::App* playCommand = app.add_subcommand(
      "play", "Play an effect file on the seat through the Tremmox library, naming the seat and "
              "showing progress and the zone amplitudes (into a pipe: a line at each change); "
              "returns when it ends. Ctrl-C stops it and leaves the seat silent. A missing or "
              "unreadable file fails (1).");
  playCommand->add_option("FILE", play.file, "effect file")
      ->required()
      ->check(kRegularFile);
  playCommand
      ->add_option("--repeats", repeatsText,
                   "how many cycles to play, or INFINITE (default 1); an effect whose cycle never "
                   "ends by itself plays this many spans of its finite part and hold")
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
  plotCommand->add_option("FILE", plot.file, "effect file")
      ->required()
      ->check(kRegularFile);
  plotCommand->add_option("-o,--output", plot.output, "the image to write, *.svg or *.png")
      ->required()
      ->check(kRegularFile);
  // Widths outside 400 to 10000 pixels are refused at parse time.
  plotCommand->add_option("--width", plot.width, "image width in pixels (default 1000)")
      ->check(CLI::Range(400, 10000));

  CLI::App* seatsCommand = app.add_subcommand(
      "seats", "List every seat within reach, real (hidraw) and virtual (simulator): path, USB "
               "identifiers, firmware version, serial number, and whether it can be played on "
               "(and why not). Needs neither the library nor its registration.");
  CLI::App* silenceCommand = app.add_subcommand(
      "silence", "Send the all-zero frame to every seat within reach, to stop a seat that a "
                 "crashed program left vibrating. Needs neither the library nor its "
                 "registration.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An unknown subcommand is reported before an unknown option, each with a pointer to --help
    // and status 2.
    if (const std::string unknown = tremmox::tools::UnknownCommandMessage(app); !unknown.empty()) {
      std::cerr << "tmxplay: " << unknown << "\nRun 'tmxplay --help' for the usage." << std::endl;
      return kExitUsage;
    }
    if (const std::string unknown = tremmox::tools::UnknownOptionMessage(app); !unknown.empty()) {
      std::cerr << "tmxplay: " << unknown << "\nRun 'tmxplay --help' for the usage." << std::endl;
      return kExitUsage;
    }
    // app.exit prints the help, the version or the parse error. It returns 0 for help and version,
    // which end with status 0; anything else is a usage error.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  try {
    if (check->parsed()) return RunCheck(checkFiles);
    if (playCommand->parsed()) {
      // The file passed the validator but may still be unreadable; this reports the problem with
      // the system's reason and status 1 before the library is touched.
      if (const std::string problem = Unreadable("play", play.file); !problem.empty()) {
        std::cerr << problem << std::endl;
        return kExitFailed;
      }
      return RunPlay(play);
    }
    if (plotCommand->parsed()) {
      // Plot gets the same readability check as play, with its own command name in the message.
      if (const std::string problem = Unreadable("plot", plot.file); !problem.empty()) {
        std::cerr << problem << std::endl;
        return kExitFailed;
      }
      return RunPlot(plot);
    }
    if (seatsCommand->parsed()) return RunSeats();
    if (silenceCommand->parsed()) return RunSilence();
  } catch (const std::exception& e) {
    // Exceptions escaping any command, such as std::bad_alloc while reading a file, end with
    // status 1 and their message.
    std::cerr << "tmxplay: " << e.what() << std::endl;
    return kExitFailed;
  }
  // Reached only when none of the subcommand branches above matched.
  return kExitUsage;
}
