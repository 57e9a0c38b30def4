#include "platform/activation/server_library_cache.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

namespace tremmox::platform {
namespace {

struct LoadedLibraries {
  std::mutex mutex;
  std::unordered_map<std::string, void*> handles;  // guarded by mutex
};

// Never destroyed: libraries stay loaded for the process, and activations
// may still run on other threads while static objects are torn down.
LoadedLibraries& Libraries() {
  static LoadedLibraries* libraries = new LoadedLibraries;
  return *libraries;
}

void* FindLoaded(const std::string& path) {
  LoadedLibraries& libraries = Libraries();
  std::lock_guard lock(libraries.mutex);
  auto it = libraries.handles.find(path);
  return it == libraries.handles.end() ? nullptr : it->second;
}

// Keeps `handle` for `path`, unless another thread kept one first; then the
// extra reference is dropped (the library stays loaded through the first).
void* Remember(const std::string& path, void* handle) {
  LoadedLibraries& libraries = Libraries();
  std::unique_lock lock(libraries.mutex);
  auto [it, inserted] = libraries.handles.emplace(path, handle);
  void* kept = it->second;
  lock.unlock();
  if (!inserted) dlclose(handle);  // the kept handle holds the library loaded
  return kept;
}

}  // namespace

ServerEntry LoadServerEntry(const std::string& path) {
  ServerEntry entry;
  void* handle = FindLoaded(path);
  if (handle == nullptr) {
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
      const char* why = dlerror();
      entry.error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown loader error");
      return entry;
    }
    handle = Remember(path, loaded);
  }
  dlerror();  // clear any earlier message, so that a null symbol is told apart
  void* symbol = dlsym(handle, "DllGetClassObject");
  if (symbol == nullptr) {
    entry.error = path + " has no entry DllGetClassObject";
    return entry;
  }
  entry.getClassObject = reinterpret_cast<DllGetClassObjectFn>(symbol);
  return entry;
}

}  // namespace tremmox::platform
