// The per-user runtime folder that desktop libraries expect in
// XDG_RUNTIME_DIR. A login session sets it; a service, a container or an SSH
// command often does not, and Qt then prints a warning on every start and
// picks a folder of its own. Our Qt programs call EnsureRuntimeDir before
// they make their application object, so that they start quietly.
#ifndef TREMMOX_PLATFORM_DESKTOP_RUNTIME_DIR_H
#define TREMMOX_PLATFORM_DESKTOP_RUNTIME_DIR_H

#include <string>

namespace tremmox::platform {

// When XDG_RUNTIME_DIR is set and not empty, does nothing and returns true.
// Otherwise makes the folder "tremmox-runtime-<uid>" under `parent` (mode
// 0700), or takes the one that is there when it is a folder owned by this
// user with mode 0700, and sets XDG_RUNTIME_DIR to it for this process.
// Returns false, with the reason in *error and the environment unchanged,
// when it cannot (a foreign or open folder of that name is never used).
// Changes the environment: call it before other threads start.
bool EnsureRuntimeDir(std::string* error, const std::string& parent = "/tmp");

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_DESKTOP_RUNTIME_DIR_H
