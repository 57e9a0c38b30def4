/*
 * Finds a class's server library path. It builds "CLSID\{GUID}\InprocServer32" and reads that
 * key's default value from the classes root hive.
 */
#include "platform/activation/inproc_server_lookup.h"

#include "platform/activation/guid_string.h"

namespace tremmox::platform {

std::string InprocServerKeyPath(const GUID& clsid) {
  return "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
}

std::optional<std::string> FindInprocServer(const RegistryStore& store, const GUID& clsid) {
  std::optional<std::string> path =
      store.GetValue(Hive::kClassesRoot, InprocServerKeyPath(clsid), "");
  // An empty default value counts the same as a missing one, so callers never receive an empty
  // path.
  if (!path || path->empty()) return std::nullopt;
  return path;
}

}  // namespace tremmox::platform
