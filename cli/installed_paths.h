// Where this installation's files are, found from the running program's own
// folder, so that messages name full paths that exist whatever the prefix
// (/usr from the packages, /usr/local or any other from cmake --install).
// The relative paths come from the install layout (TREMMOX_BIN_TO_DOC and
// TREMMOX_BIN_TO_LIB, set by linking tremmox_cli); without them, the
// default layout.
#ifndef TREMMOX_CLI_INSTALLED_PATHS_H
#define TREMMOX_CLI_INSTALLED_PATHS_H

#include <filesystem>
#include <string>
#include <system_error>

#ifndef TREMMOX_BIN_TO_DOC
#define TREMMOX_BIN_TO_DOC "../share/doc/tremmox"
#endif
#ifndef TREMMOX_BIN_TO_LIB
#define TREMMOX_BIN_TO_LIB "../lib"
#endif

namespace tremmox::tools {

// The folder of the running program; empty when /proc is not there.
inline std::filesystem::path ProgramDir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// The installed README: <prefix>/share/doc/tremmox/README.md.
inline std::string InstalledReadme() {
  return (ProgramDir() / TREMMOX_BIN_TO_DOC / "README.md").lexically_normal().string();
}

// The component library to register: <prefix>/lib/tremmox/libtmApi.so when
// installed, <build>/lib/libtmApi.so in a build tree; the unversioned name,
// so that a registration follows the link to later versions. Empty when
// neither exists.
inline std::string ComponentLibrary() {
  const std::filesystem::path lib = ProgramDir() / TREMMOX_BIN_TO_LIB;
  for (const std::filesystem::path& candidate :
       {lib / "tremmox" / "libtmApi.so", lib / "libtmApi.so"}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate.lexically_normal().string();
    }
  }
  return {};
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_INSTALLED_PATHS_H
