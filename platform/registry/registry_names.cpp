// Hive names and error texts: the parts of the store's interface that need no
// file, kept apart so that the hive reader builds on its own (the fuzzer).
#include "platform/registry/key_path.h"
#include "platform/registry/registry_store.h"

namespace tremmox::platform {

std::string_view HiveName(Hive hive) {
  return hive == Hive::kClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE";
}

std::optional<Hive> ParseHiveName(std::string_view name) {
  using registry_detail::EqualsIgnoringCase;
  if (EqualsIgnoringCase(name, "HKEY_CLASSES_ROOT") || EqualsIgnoringCase(name, "HKCR")) {
    return Hive::kClassesRoot;
  }
  if (EqualsIgnoringCase(name, "HKEY_LOCAL_MACHINE") || EqualsIgnoringCase(name, "HKLM")) {
    return Hive::kLocalMachine;
  }
  return std::nullopt;
}

std::string_view RegistryErrorText(RegistryError error) {
  switch (error) {
    case RegistryError::kOk: return "success";
    case RegistryError::kNotFound: return "key or value not found";
    case RegistryError::kHasSubkeys: return "the key has subkeys";
    case RegistryError::kTooLong: return "path, name or value too long";
    case RegistryError::kInvalidName: return "invalid key or value name";
    case RegistryError::kIo: return "cannot read or write the registry store";
    case RegistryError::kDamaged: return "the registry store is damaged";
  }
  return "unknown registry error";
}

}  // namespace tremmox::platform
