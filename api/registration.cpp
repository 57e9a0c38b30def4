/*
 * Writes and removes the registry entries of the server's classes under the classes-root hive.
 * RegisterClass builds the CLSID key and both ProgID keys through SetKeyAndValue. UnregisterClass
 * removes the same three trees through the recursive DeleteKeyTree. ModulePath supplies the file
 * recorded under InprocServer32. Each step reports failure as a result rather than throwing, so
 * callers can combine results and keep going after one step fails.
 */
#include "api/registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/activation/guid_string.h"

namespace tremmox::api {
namespace {

using platform::Hive;
using platform::RegistryError;

// A backslash goes in only when both parts are non-empty: ("CLSID\{...}", "") gives the key
// itself, and ("", "Tremmox.Api") gives "Tremmox.Api".
std::string JoinKey(std::string_view parent, std::string_view child) {
  std::string path(parent);
  if (!path.empty() && !child.empty()) path += '\\';
  path += child;
  return path;
}

}  // namespace

bool SetKeyAndValue(platform::RegistryStore& store, std::string_view key, std::string_view subkey,
                    const std::string* data, std::string_view valueName) {
  const std::string path = JoinKey(key, subkey);
  // A 1023-byte path fits with its terminator; a 1024-byte one is refused before the store is
  // touched.
  if (path.size() + 1 > kKeyPathBufferBytes) return false;
  if (store.CreateKey(Hive::kClassesRoot, path) != RegistryError::kOk) return false;
  // Null data means the key is only created; no value is written.
  if (data == nullptr) return true;
  return store.SetValue(Hive::kClassesRoot, path, valueName, *data) == RegistryError::kOk;
}

RegistryError DeleteKeyTree(platform::RegistryStore& store, std::string_view parent,
                            std::string_view name) {
  const std::string path = JoinKey(parent, name);
  if (!store.KeyExists(Hive::kClassesRoot, path)) {
    // A store that cannot be read finds no key either: that is a failure,
    // not a missing key.
    const RegistryError readable = store.Check(Hive::kClassesRoot);
    return readable == RegistryError::kOk ? RegistryError::kNotFound : readable;
  }
  // Each deletion removes the child at index 0, so the next call returns the following child, and
  // the loop ends when none are left. A failed child returns at once, which also keeps the loop
  // from spinning on a child that stays.
  while (const auto child = store.EnumSubkey(Hive::kClassesRoot, path, 0)) {
    const RegistryError error = DeleteKeyTree(store, path, *child);
    if (error != RegistryError::kOk) return error;
  }
  // The key itself goes last, after all of its subkeys.
  return store.DeleteKey(Hive::kClassesRoot, path);
}

bool RegisterClass(platform::RegistryStore& store, const ClassEntry& entry,
                   const std::string& modulePath) {
  const std::string clsid = platform::GuidToString(*entry.clsid);
  const std::string clsidKey = "CLSID\\" + clsid;
  const std::string description = entry.description;
  const std::string progId = entry.progId;
  const std::string both = "Both";
  bool ok = true;

  // `ok &=` keeps every later step running; a single false makes the result false.
  ok &= SetKeyAndValue(store, clsidKey, {}, &description, {});
  ok &= SetKeyAndValue(store, clsidKey, "InprocServer32", &modulePath, {});
  ok &= SetKeyAndValue(store, clsidKey, "InprocServer32", &both, "ThreadingModel");
  ok &= SetKeyAndValue(store, clsidKey, "ProgID", &progId, {});
  const std::string independent = entry.versionIndependentProgId;
  ok &= SetKeyAndValue(store, clsidKey, "VersionIndependentProgID", &independent, {});

  ok &= SetKeyAndValue(store, independent, {}, &description, {});
  ok &= SetKeyAndValue(store, independent, "CLSID", &clsid, {});
  // CurVer links the version-independent ProgID to the versioned one, e.g. "Tremmox.Api" to
  // "Tremmox.Api.1.0".
  ok &= SetKeyAndValue(store, independent, "CurVer", &progId, {});

  ok &= SetKeyAndValue(store, progId, {}, &description, {});
  ok &= SetKeyAndValue(store, progId, "CLSID", &clsid, {});
  return ok;
}

bool UnregisterClass(platform::RegistryStore& store, const ClassEntry& entry) {
  const std::string clsidKey = "CLSID\\" + platform::GuidToString(*entry.clsid);
  bool ok = true;
  for (const std::string_view tree :
       {std::string_view(clsidKey), std::string_view(entry.versionIndependentProgId),
        std::string_view(entry.progId)}) {
    const RegistryError error = DeleteKeyTree(store, {}, tree);
    // kNotFound counts as success, so a second unregistration still returns true.
    ok &= error == RegistryError::kOk || error == RegistryError::kNotFound;
  }
  return ok;
}

std::string ModulePath() {
  Dl_info info{};
  // dladdr on a function of this library finds the file that holds it; a failed lookup gives an
  // empty path.
  if (dladdr(reinterpret_cast<const void*>(&ModulePath), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  // The path the library was loaded by, made absolute; symbolic links are
  // kept, so that the registration follows "libtmApi.so" to later versions.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(info.dli_fname, error);
  // When absolute() fails, the name the loader reported is kept unchanged.
  return error ? std::string(info.dli_fname) : absolute.lexically_normal().string();
}

}  // namespace tremmox::api
