// Where the registry store says a class's in-process server lives.
#ifndef TREMMOX_PLATFORM_INPROC_SERVER_LOOKUP_H
#define TREMMOX_PLATFORM_INPROC_SERVER_LOOKUP_H

#include <optional>
#include <string>

#include "platform/registry/registry_store.h"
#include "tremmox/com.h"

namespace tremmox::platform {

// "CLSID\{GUID}\InprocServer32", the GUID in its registry form.
std::string InprocServerKeyPath(const GUID& clsid);

// The default value of that key under HKEY_CLASSES_ROOT: the server
// library's path as registered. nullopt when the key or the value is
// missing, or the value is empty. Blocks while the hive file is read.
std::optional<std::string> FindInprocServer(const RegistryStore& store, const GUID& clsid);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_INPROC_SERVER_LOOKUP_H
