// The registry store: a file-backed stand-in for the system registry.
//
// Two hives, each kept in one text file under the store's root directory
// (HKEY_CLASSES_ROOT.reg, HKEY_LOCAL_MACHINE.reg). A hive holds keys named by
// backslash-separated paths ("CLSID\{...}\InprocServer32"), compared without
// regard to ASCII case and kept in the case they were created with. Each key
// has an optional default value, named string values, and a last-write time
// in 100-ns units since 1601-01-01 UTC, set whenever the key or one of its
// values is created or changed (creating or deleting a subkey does not
// change its parent's time). Value names are compared without regard to
// ASCII case too.
//
// Every operation reads the hive file, and every change writes it back
// atomically (a temporary file in the same directory, fsync, then rename)
// while holding an exclusive flock on "<root>/<hive name>.lock", so that
// threads and processes sharing a store never lose each other's changes.
// Reads hold a shared lock on the same file. The root directory is created
// (with its parents) by the first change, never by a read: reading a store
// that does not exist finds no keys.
//
// A damaged file is never taken for a smaller hive: every read and every
// change of that hive fails with RegistryError::kDamaged, and
// LastErrorDetail says where, as "<file>:<line>:<column>: <what>". Nothing
// is written over it and nothing renamed; only Repair, called on purpose,
// replaces it by what its readable lines describe, keeping the damaged file
// under a new name. Nothing in a file can crash the reader or make it
// allocate without bound: a file larger than kMaxHiveFileSize is refused
// with kTooLong, saying so.
//
// Limits (longer input is refused with RegistryError::kTooLong, never cut):
// a key path of at most kMaxKeyPathLength bytes and kMaxKeyDepth levels, each
// level at most kMaxKeyNameLength bytes, a value name of at most
// kMaxValueNameLength bytes, a value of at most kMaxValueLength bytes. Key
// names and value names may hold any bytes except control characters
// (0x00-0x1F, 0x7F); key names may not hold a backslash or be empty. Value
// data may hold any bytes, NUL included.
//
// Every call blocks while another thread or process holds a conflicting lock
// on the hive. Every call that fails records why on the calling thread (see
// LastErrorDetail).
//
// Thread-safe: one RegistryStore may be used from several threads.
#ifndef TREMMOX_PLATFORM_REGISTRY_STORE_H
#define TREMMOX_PLATFORM_REGISTRY_STORE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tremmox::platform {

enum class Hive { kClassesRoot, kLocalMachine };

// "HKEY_CLASSES_ROOT" / "HKEY_LOCAL_MACHINE"; ParseHiveName also parses the
// short forms "HKCR" / "HKLM" (any case). nullopt for anything else.
std::string_view HiveName(Hive hive);
std::optional<Hive> ParseHiveName(std::string_view name);

enum class RegistryError {
  kOk = 0,
  kNotFound,       // no such key or value
  kHasSubkeys,     // DeleteKey on a key that still has subkeys
  kTooLong,        // a path, name or value over the limits, or a change that
                   // would make the hive file larger than kMaxHiveFileSize
  kInvalidName,    // empty path component, control character, the hive root
                   // where a key is needed, ...
  kIo,             // the hive file or its directory cannot be read or written
  kDamaged,        // the hive file does not parse; LastErrorDetail gives the
                   // file, line and column of the first fault
};

// Text for messages: "key or value not found", "cannot read or write the
// registry store", ...
std::string_view RegistryErrorText(RegistryError error);

constexpr size_t kMaxKeyPathLength = 1023;
constexpr size_t kMaxKeyDepth = 64;
constexpr size_t kMaxKeyNameLength = 255;   // one path component
constexpr size_t kMaxValueNameLength = 255;
constexpr size_t kMaxValueLength = 16383;
// The largest hive file the store reads or writes (1 GiB, some 3 million
// values): a larger file is refused with kTooLong, and so is a change that
// would make one. It bounds what a hostile file can make the reader
// allocate.
constexpr size_t kMaxHiveFileSize = size_t{1} << 30;

// What Repair did.
struct RepairReport {
  bool repaired = false;               // the file was damaged and has been replaced
  std::string fault;                   // "<file>:<line>:<column>: <what>" of the first fault
  size_t skippedLines = 0;             // lines that were not understood, now dropped
  std::filesystem::path keptCopy;      // where the damaged file now is
};

struct RegistryValue {
  std::string name;  // empty: the key's default value
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// One key as ReadTree reports it.
struct RegistryKeyInfo {
  std::string path;  // from the hive root, in stored case; empty for the root
  uint64_t lastWriteTime = 0;
  std::vector<RegistryValue> values;   // as ListValues orders them
  std::vector<std::string> subkeys;    // names of the direct subkeys, as ListSubkeys
};

// Current time in 100-ns units since 1601-01-01 UTC.
using FileTimeClock = std::function<uint64_t()>;

class RegistryStore {
 public:
  // A store at `root`, stamping last-write times from the system clock.
  explicit RegistryStore(std::filesystem::path root);
  // The same, stamping last-write times from `clock` (for tests).
  RegistryStore(std::filesystem::path root, FileTimeClock clock);

  // The store that TREMMOX_REGISTRY_DIR names, else
  // $XDG_DATA_HOME/tremmox/registry, else ~/.local/share/tremmox/registry.
  static RegistryStore FromEnvironment();
  static std::filesystem::path DefaultRoot();

  // Why the last call of this thread that failed did so, with the system's
  // reason for kIo ("cannot create directory /a/b: Not a directory"). Empty
  // after a call that succeeded.
  static std::string LastErrorDetail();

  const std::filesystem::path& root() const { return root_; }

  // Creates the key and any missing parents (like RegCreateKeyEx); an
  // existing key is left as it is. kIo when the store cannot be written.
  RegistryError CreateKey(Hive hive, std::string_view path);

  // True for an existing key; the empty path (the hive root) always exists.
  bool KeyExists(Hive hive, std::string_view path) const;

  // Stores a string value (empty name: the default value), creating the key
  // and its parents when missing; sets the key's last-write time to now.
  RegistryError SetValue(Hive hive, std::string_view path, std::string_view name,
                         std::string_view data);

  // The value's data; nullopt when the key or the value is missing, or the
  // store cannot be read (LastErrorDetail tells which: kDamaged, kIo ... are
  // failures, not missing values).
  std::optional<std::string> GetValue(Hive hive, std::string_view path,
                                      std::string_view name) const;

  // Values of a key, default value first when present, then in the order
  // they were created. Empty when the key is missing.
  std::vector<RegistryValue> ListValues(Hive hive, std::string_view path) const;

  // Removes one value and sets the key's last-write time to now. kNotFound
  // when the key or the value is missing.
  RegistryError DeleteValue(Hive hive, std::string_view path, std::string_view name);

  // Names of the direct subkeys, in the order they were created. The
  // empty path lists the hive's top-level keys.
  std::vector<std::string> ListSubkeys(Hive hive, std::string_view path) const;

  // Name of the subkey at `index` (like RegEnumKeyEx); nullopt past the end
  // or when the key is missing.
  std::optional<std::string> EnumSubkey(Hive hive, std::string_view path, size_t index) const;

  // Deletes a key that has no subkeys (like RegDeleteKey): kHasSubkeys
  // otherwise, kNotFound when missing, kInvalidName for the hive root.
  RegistryError DeleteKey(Hive hive, std::string_view path);

  // Deletes a key with all its subkeys and values, in one change.
  // kNotFound when missing, kInvalidName for the hive root.
  RegistryError DeleteTree(Hive hive, std::string_view path);

  // Last-write time in 100-ns units since 1601-01-01 UTC; nullopt when the
  // key is missing (the hive root has none).
  std::optional<uint64_t> GetLastWriteTime(Hive hive, std::string_view path) const;
  // For tests and tmreg: sets it explicitly. kNotFound when missing.
  RegistryError SetLastWriteTime(Hive hive, std::string_view path, uint64_t fileTime);

  // Reads the key (the hive root for the empty path) and, when `recursive`,
  // all keys below it in pre-order (subkeys in creation order), under one
  // lock so that they are consistent with each other. Fills *keys only on
  // kOk. kNotFound when the key is missing, kIo when the hive file exists but
  // cannot be read.
  RegistryError ReadTree(Hive hive, std::string_view path, bool recursive,
                         std::vector<RegistryKeyInfo>* keys) const;

  // The key and all keys below it in the hive file's text format, each
  // section naming its full path ("[HKEY_CLASSES_ROOT\CLSID\...]"). Fills
  // *text only on kOk; errors as ReadTree.
  RegistryError ExportText(Hive hive, std::string_view path, std::string* text) const;

  // Reads the whole hive; kOk when its file is sound or missing, else the
  // error that every read of it gives (kDamaged with the position ...).
  RegistryError Check(Hive hive) const;

  // The explicit repair of a damaged hive file: keeps the file as it is
  // under "<hive file>.damaged-<n>" (n = 1, 2, ...: earlier copies are never
  // replaced) and writes in its place the hive that its readable lines
  // describe; what they fail to describe is lost from the hive, not from
  // the copy. A sound or missing file is left alone. *report tells what was
  // done. Errors as for a change.
  RegistryError Repair(Hive hive, RepairReport* report);

 private:
  std::filesystem::path root_;
  FileTimeClock clock_;
};

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_REGISTRY_STORE_H
