// Self-registration of the server's classes in the registry store.
#ifndef TREMMOX_API_REGISTRATION_H
#define TREMMOX_API_REGISTRATION_H

#include <string>
#include <string_view>

#include "api/class_table.h"
#include "platform/registry/registry_store.h"

namespace tremmox::api {

// Key paths are built in a buffer of this size (terminator included); a
// longer path is refused rather than cut.
constexpr size_t kKeyPathBufferBytes = 1024;

// Creates HKEY_CLASSES_ROOT key\subkey (subkey may be empty) and, when `data`
// is given, stores it under `valueName` (empty: the default value). False
// when the key cannot be created or the value not stored.
bool SetKeyAndValue(platform::RegistryStore& store, std::string_view key, std::string_view subkey,
                    const std::string* data, std::string_view valueName);

// Deletes `parent`\`name` with all its subkeys, deepest first, by always
// taking the subkey at index 0. Returns the store's error of the first step
// that failed: kNotFound for a missing key, the store's own error (kDamaged,
// kIo, ...) when the hive cannot be read.
platform::RegistryError DeleteKeyTree(platform::RegistryStore& store, std::string_view parent,
                                      std::string_view name);

// What DllRegisterServer and DllUnregisterServer return when the store could
// not be changed as asked (SELFREG_E_CLASS).
constexpr HRESULT kSelfRegErrorClass = static_cast<HRESULT>(0x80040201u);

// Writes the ten entries of one class: the CLSID key with its description,
// InprocServer32 with `modulePath` and ThreadingModel "Both", ProgID,
// VersionIndependentProgID, and both ProgID keys with CLSID (and CurVer).
// A step that fails is skipped; the others still run. False when a step
// failed (a store that cannot be written or is damaged).
bool RegisterClass(platform::RegistryStore& store, const ClassEntry& entry,
                   const std::string& modulePath);

// Deletes the CLSID tree and both ProgID trees of one class; missing trees
// are left alone. False when a tree could not be deleted (a store that
// cannot be written or is damaged); a missing tree is no failure.
bool UnregisterClass(platform::RegistryStore& store, const ClassEntry& entry);

// Absolute path of the file this library was loaded from.
std::string ModulePath();

}  // namespace tremmox::api

#endif  // TREMMOX_API_REGISTRATION_H
