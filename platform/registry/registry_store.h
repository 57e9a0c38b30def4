// The registry store: a file-backed stand-in for the system registry.
//
// Two hives, each kept in one text file under the store's root directory
// (HKEY_CLASSES_ROOT.reg, HKEY_LOCAL_MACHINE.reg). A hive holds keys named by
// backslash-separated paths ("CLSID\{...}\InprocServer32"), compared without
// regard to ASCII case and kept in the case they were created with. Each key
// has an optional default value, named string values, and a last-write time
// in 100-ns units since 1601-01-01 UTC, set whenever the key or one of its
// values is created or changed.
//
// Every operation reads the hive file, and every change writes it back
// atomically (a temporary file in the same directory, then rename) while
// holding an exclusive lock on "<hive>.lock", so that processes sharing a
// store never lose each other's changes. A damaged or hostile file reads as
// a hive without the keys it fails to describe; nothing in a file can crash
// the reader or make it allocate without bound.
//
// Limits (longer input is refused with RegistryError::kTooLong, never cut):
// a key path of at most kMaxKeyPathLength bytes and kMaxKeyDepth levels, a
// value name of at most kMaxValueNameLength bytes, a value of at most
// kMaxValueLength bytes.
//
// Thread-safe: one RegistryStore may be used from several threads.
#ifndef TREMMOX_PLATFORM_REGISTRY_STORE_H
#define TREMMOX_PLATFORM_REGISTRY_STORE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tremmox::platform {

enum class Hive { kClassesRoot, kLocalMachine };

// "HKEY_CLASSES_ROOT" / "HKEY_LOCAL_MACHINE"; also parses the short forms
// "HKCR" / "HKLM" (any case). nullopt for anything else.
std::string_view HiveName(Hive hive);
std::optional<Hive> ParseHiveName(std::string_view name);

enum class RegistryError {
  kOk = 0,
  kNotFound,       // no such key or value
  kHasSubkeys,     // DeleteKey on a key that still has subkeys
  kTooLong,        // a path, name or value over the limits
  kInvalidName,    // empty path component, control character, ...
  kIo,             // the hive file or its directory cannot be read or written
};

// Text for messages: "key not found", "cannot write the registry store", ...
std::string_view RegistryErrorText(RegistryError error);

constexpr size_t kMaxKeyPathLength = 1023;
constexpr size_t kMaxKeyDepth = 64;
constexpr size_t kMaxKeyNameLength = 255;   // one path component
constexpr size_t kMaxValueNameLength = 255;
constexpr size_t kMaxValueLength = 16383;

struct RegistryValue {
  std::string name;  // empty: the key's default value
  std::string data;
};

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path root);

  // The store that TREMMOX_REGISTRY_DIR names, else
  // $XDG_DATA_HOME/tremmox/registry, else ~/.local/share/tremmox/registry.
  static RegistryStore FromEnvironment();
  static std::filesystem::path DefaultRoot();

  const std::filesystem::path& root() const { return root_; }

  // Creates the key and any missing parents (like RegCreateKeyEx); an
  // existing key is left as it is. kIo when the store cannot be written.
  RegistryError CreateKey(Hive hive, std::string_view path);

  bool KeyExists(Hive hive, std::string_view path) const;

  // Stores a string value (empty name: the default value), creating the key
  // and its parents when missing; sets the key's last-write time to now.
  RegistryError SetValue(Hive hive, std::string_view path, std::string_view name,
                         std::string_view data);

  // The value's data; nullopt when the key or the value is missing.
  std::optional<std::string> GetValue(Hive hive, std::string_view path,
                                      std::string_view name) const;

  // Values of a key, default value first when present, then in the order
  // they were created. Empty when the key is missing.
  std::vector<RegistryValue> ListValues(Hive hive, std::string_view path) const;

  RegistryError DeleteValue(Hive hive, std::string_view path, std::string_view name);

  // Names of the direct subkeys, in the order they were created. The
  // empty path lists the hive's top-level keys.
  std::vector<std::string> ListSubkeys(Hive hive, std::string_view path) const;

  // Name of the subkey at `index` (like RegEnumKeyEx); nullopt past the end
  // or when the key is missing.
  std::optional<std::string> EnumSubkey(Hive hive, std::string_view path, size_t index) const;

  // Deletes a key that has no subkeys (like RegDeleteKey): kHasSubkeys
  // otherwise, kNotFound when missing.
  RegistryError DeleteKey(Hive hive, std::string_view path);

  // Deletes a key with all its subkeys and values.
  RegistryError DeleteTree(Hive hive, std::string_view path);

  // Last-write time in 100-ns units since 1601-01-01 UTC.
  std::optional<uint64_t> GetLastWriteTime(Hive hive, std::string_view path) const;
  // For tests and tmreg: sets it explicitly.
  RegistryError SetLastWriteTime(Hive hive, std::string_view path, uint64_t fileTime);

 private:
  std::filesystem::path root_;
};

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_REGISTRY_STORE_H
