// The in-process server libraries of this process: each path is loaded once,
// on its first activation, and stays loaded until the process ends (a
// component's objects may outlive any one activation, so nothing unloads it).
#ifndef TREMMOX_PLATFORM_SERVER_LIBRARY_CACHE_H
#define TREMMOX_PLATFORM_SERVER_LIBRARY_CACHE_H

#include <string>

#include "tremmox/com.h"

namespace tremmox::platform {

struct ServerEntry {
  // The library's exported DllGetClassObject; null on failure.
  DllGetClassObjectFn getClassObject = nullptr;
  // On failure: why, naming the path ("cannot load PATH: <loader text>",
  // "PATH has no entry DllGetClassObject").
  std::string error;
};

// Loads the library at `path` with RTLD_NOW | RTLD_LOCAL unless this
// process already did, and looks up its DllGetClassObject. A path without a
// slash is searched for as dlopen searches. A failed load is not remembered:
// the next call tries again (the file may have been installed meanwhile).
//
// Thread-safe. The cache lock is not held while the library loads, so the
// library's static initialisers may activate classes themselves; two threads
// loading the same path at once keep one handle.
ServerEntry LoadServerEntry(const std::string& path);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_SERVER_LIBRARY_CACHE_H
