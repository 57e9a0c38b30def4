// Naming the command or option a user mistyped. CLI11 answers "tool dance"
// with "A subcommand is required" or "The following arguments were not
// expected", neither of which says that "dance" is not a command nor which
// ones there are; every tool of ours with subcommands says both. "tool
// --bogus" gets "A subcommand is required" from CLI11 too; ours names the
// option.
#ifndef TREMMOX_CLI_UNKNOWN_COMMAND_H
#define TREMMOX_CLI_UNKNOWN_COMMAND_H

#include <CLI/CLI.hpp>
#include <string>

namespace tremmox::tools {

// After app.parse failed: when the deepest command given (app itself, or
// the subcommand chain that was recognised) has subcommands and the first
// argument left over is not an option, the text
//   unknown command 'dance'; the commands are: list, wait, ...
// else "". `app` is the top-level application.
inline std::string UnknownCommandMessage(const CLI::App& app) {
  const CLI::App* level = &app;
  for (;;) {
    const auto parsed = level->get_subcommands();
    if (parsed.empty()) break;
    level = parsed.front();
  }
  const auto commands = level->get_subcommands([](const CLI::App*) { return true; });
  if (commands.empty()) return {};
  const std::vector<std::string> left = level->remaining();
  if (left.empty() || left.front().empty() || left.front()[0] == '-') return {};
  std::string text = "unknown command '" + left.front() + "'; the commands are: ";
  for (size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) text += ", ";
    text += commands[i]->get_name();
  }
  return text;
}

// After app.parse failed: "unknown option '--bogus'" for the first argument
// left over that looks like an option (at the top level or in the
// subcommands given), else "".
inline std::string UnknownOptionMessage(const CLI::App& app) {
  for (const CLI::App* level = &app; level != nullptr;) {
    for (const std::string& left : level->remaining()) {
      if (left.size() > 1 && left[0] == '-') return "unknown option '" + left + "'";
    }
    const auto parsed = level->get_subcommands();
    level = parsed.empty() ? nullptr : parsed.front();
  }
  return {};
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_UNKNOWN_COMMAND_H
