// The text of --version, the same for every program of ours: its name and
// the project's one version ("tmxplay 0.0.23.0").
#ifndef TREMMOX_CLI_VERSION_TEXT_H
#define TREMMOX_CLI_VERSION_TEXT_H

#include <string>
#include <string_view>

namespace tremmox::tools {

inline std::string VersionText(std::string_view program) {
  return std::string(program) + " " TREMMOX_VERSION;
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_VERSION_TEXT_H
