/*
 * Implements RegistryStore on top of HiveFile and the hive tree helpers. Reads go through
 * VisitKey, which splits the path, reads the whole hive into a fresh HiveKey tree, finds the key
 * and hands it to a lambda. Changes go through ModifyHive, which validates the path and arguments
 * first and then runs a lambda inside HiveFile::Modify on the tree; each lambda sets *changed when
 * it edits the tree. Every public entry point ends in Finish, which records the outcome in a
 * per-thread buffer that LastErrorDetail reads back. No tree is kept between calls: a store holds
 * only its root directory and its clock.
 */
#include "platform/registry/registry_store.h"

#include <algorithm>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/registry/hive_file.h"
#include "platform/registry/hive_format.h"
#include "platform/registry/hive_tree.h"
#include "platform/registry/key_path.h"
#include "platform/system/system_info.h"

namespace tremmox::platform {
namespace {

using registry_detail::HiveFile;
using registry_detail::HiveKey;

// A plain character array, not a std::string: this code is linked into
// libraries that hosts load and unload, and a thread-local object with a
// destructor would leave the exiting thread calling into unloaded code.
constexpr size_t kDetailBytes = 512;
thread_local char tLastErrorDetail[kDetailBytes];

// Records the outcome of a public call for LastErrorDetail (cut to fit).
RegistryError Finish(RegistryError error, std::string detail) {
  // Every public call ends here, so a success clears the calling thread's detail and a failure
  // overwrites it; an empty detail falls back to the generic RegistryErrorText.
  if (error == RegistryError::kOk) {
    tLastErrorDetail[0] = '\0';
  } else {
    if (detail.empty()) detail = std::string(RegistryErrorText(error));
    // Longer text is cut to leave room for the NUL: a 600-byte message keeps its first 511 bytes.
    const size_t n = std::min(detail.size(), kDetailBytes - 1);
    std::memcpy(tLastErrorDetail, detail.data(), n);
    tLastErrorDetail[n] = '\0';
  }
  return error;
}

// The name used in messages, such as HKEY_LOCAL_MACHINE\Software; the empty path gives the bare
// hive name with no trailing backslash.
std::string FullName(Hive hive, std::string_view path) {
  std::string name(HiveName(hive));
  if (!path.empty()) {
    name += '\\';
    name += path;
  }
  return name;
}

// Splits and checks a path that must name a key (not the hive root).
RegistryError SplitKey(Hive hive, std::string_view path, std::vector<std::string_view>* parts,
                       std::string* detail) {
  // SplitKeyPath accepts the empty path as the hive root; operations that create, change or remove
  // a key turn that case into kInvalidName here, so every parts vector they pass on has at least
  // one component.
  RegistryError e = registry_detail::SplitKeyPath(path, parts, detail);
  if (e == RegistryError::kOk && parts->empty()) {
    *detail = "the hive root " + std::string(HiveName(hive)) + " is not a key";
    e = RegistryError::kInvalidName;
  }
  return e;
}

// Uses the caller's spelling of the path, not the stored case, since the key was not found.
RegistryError KeyNotFound(Hive hive, std::string_view path, std::string* detail) {
  *detail = "key " + FullName(hive, path) + " not found";
  return RegistryError::kNotFound;
}

// Reads the hive and hands the key at `path` (the root for the empty path)
// and its path in stored case to `visit`. kNotFound when the key is missing.
template <typename Visit>
RegistryError VisitKey(const std::filesystem::path& root, Hive hive, std::string_view path,
                       Visit&& visit) {
  // Each step runs only when every earlier one returned kOk, so detail holds the reason from the
  // first failing step.
  std::string detail;
  std::vector<std::string_view> parts;
  RegistryError e = registry_detail::SplitKeyPath(path, &parts, &detail);
  if (e == RegistryError::kOk) {
    HiveKey tree;
    // The hive is read into a new tree on every call, so each read sees the file as it is at that
    // moment.
    e = HiveFile(root, hive).Read(&tree, &detail);
    if (e == RegistryError::kOk) {
      std::string storedPath;
      // FindKey also reports the path in stored case, so a lookup of clsid can yield CLSID;
      // ReadTree and ExportText name keys with that form.
      const HiveKey* key = registry_detail::FindKey(tree, parts, &storedPath);
      // The visitor's own result, such as kNotFound for a missing value, becomes the outcome of
      // the call.
      e = key == nullptr ? KeyNotFound(hive, path, &detail) : visit(*key, storedPath, &detail);
    }
  }
  return Finish(e, std::move(detail));
}

// Splits `path`, runs `check` (further argument checks that write a reason
// to their argument), then lets `change` edit the hive under the writer's
// lock with the key's path parts; records the outcome for LastErrorDetail.
template <typename Check, typename Change>
RegistryError ModifyHive(const std::filesystem::path& root, Hive hive, std::string_view path,
                         Check&& check, Change&& change) {
  std::string detail;
  std::vector<std::string_view> parts;
  // Path errors are reported before argument errors, and both before HiveFile::Modify is reached,
  // so a refused call never gets as far as editing the hive.
  RegistryError e = SplitKey(hive, path, &parts, &detail);
  if (e == RegistryError::kOk) e = check(&detail);
  if (e == RegistryError::kOk) {
    e = HiveFile(root, hive).Modify(
        [&](HiveKey& top, bool* changed) { return change(top, parts, changed, &detail); },
        &detail);
  }
  return Finish(e, std::move(detail));
}

// The check for operations whose only argument is the path, which SplitKey has already checked.
RegistryError NoFurtherCheck(std::string*) { return RegistryError::kOk; }

std::vector<RegistryValue> ValuesOf(const HiveKey& key) {
  std::vector<RegistryValue> values;
  values.reserve(key.values.size());
  // The default value is taken first and the loop skips empty names, so it leads the list wherever
  // it sits in the map; the other values keep the map's index order.
  if (const std::string* data = key.values.Find("")) values.push_back({"", *data});
  for (size_t i = 0; i < key.values.size(); ++i) {
    if (!key.values.NameAt(i).empty()) values.push_back({key.values.NameAt(i), key.values.At(i)});
  }
  return values;
}

std::vector<std::string> SubkeysOf(const HiveKey& key) {
  std::vector<std::string> names;
  names.reserve(key.subkeys.size());
  for (size_t i = 0; i < key.subkeys.size(); ++i) names.push_back(key.subkeys.NameAt(i));
  return names;
}

// Pre-order; depth is bounded by kMaxKeyDepth.
void CollectTree(const HiveKey& key, const std::string& path, bool recursive,
                 std::vector<RegistryKeyInfo>* out) {
  // Each key is recorded before its subkeys, which gives pre-order; without recursive only this
  // one entry is added.
  out->push_back({path, key.lastWriteTime, ValuesOf(key), SubkeysOf(key)});
  if (!recursive) return;
  for (size_t i = 0; i < key.subkeys.size(); ++i) {
    // From the root (empty path) a child is named just CLSID; from CLSID its child X becomes
    // CLSID\X.
    const std::string child =
        path.empty() ? key.subkeys.NameAt(i) : path + '\\' + key.subkeys.NameAt(i);
    CollectTree(*key.subkeys.At(i), child, true, out);
  }
}

// The key at `parts` and its parent; false when missing.
bool FindWithParent(HiveKey& root, const std::vector<std::string_view>& parts, HiveKey** parent,
                    HiveKey** key) {
  // Callers pass at least one part (SplitKey ensures it), so end() - 1 is valid; for a single part
  // the parent parts are empty and the parent is the hive root.
  std::vector<std::string_view> parentParts(parts.begin(), parts.end() - 1);
  *parent = registry_detail::FindKey(root, parentParts);
  if (*parent == nullptr) return false;
  // The key itself is the last component looked up among the parent's subkeys; a missing parent or
  // child both report false.
  std::unique_ptr<HiveKey>* child = (*parent)->subkeys.Find(parts.back());
  if (child == nullptr) return false;
  *key = child->get();
  return true;
}

}  // namespace

RegistryStore::RegistryStore(std::filesystem::path root)
    : RegistryStore(std::move(root), &SystemTimeAsFileTime) {}

RegistryStore::RegistryStore(std::filesystem::path root, FileTimeClock clock)
    : root_(std::move(root)), clock_(std::move(clock)) {}

RegistryStore RegistryStore::FromEnvironment() { return RegistryStore(DefaultRoot()); }

std::filesystem::path RegistryStore::DefaultRoot() {
  // An empty TREMMOX_REGISTRY_DIR counts as unset and falls through to the next rule.
  if (const char* dir = std::getenv("TREMMOX_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  // The XDG base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::filesystem::path(data) / "tremmox" / "registry";
  }
  std::filesystem::path home;
  // An empty HOME counts as unset too; the password database entry for the real user id is the
  // fallback.
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r can return 0 with found left null when there is no entry, so both conditions are
    // checked.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
      home = found->pw_dir;
    }
  }
  return home / ".local" / "share" / "tremmox" / "registry";
}

// Copies the calling thread's buffer; a thread that has made no call yet gets an empty string,
// since a thread_local array starts zeroed.
std::string RegistryStore::LastErrorDetail() { return tLastErrorDetail; }

RegistryError RegistryStore::CreateKey(Hive hive, std::string_view path) {
  return ModifyHive(root_, hive, path, NoFurtherCheck,
                    [&](HiveKey& top, const auto& parts, bool* changed, std::string*) {
                      // Unlike SetValue, this leaves *changed to CreateKeyPath, so creating a key
                      // that already exists need not count as a change.
                      registry_detail::CreateKeyPath(top, parts, clock_(), changed);
                      return RegistryError::kOk;
                    });
}

bool RegistryStore::KeyExists(Hive hive, std::string_view path) const {
  return VisitKey(root_, hive, path, [](const HiveKey&, const std::string&, std::string*) {
           return RegistryError::kOk;
         }) == RegistryError::kOk;
}

RegistryError RegistryStore::SetValue(Hive hive, std::string_view path, std::string_view name,
                                      std::string_view data) {
  const auto check = [&](std::string* detail) {
    RegistryError e = registry_detail::CheckValueName(name, detail);
    if (e == RegistryError::kOk) e = registry_detail::CheckValueData(data, detail);
    return e;
  };
  return ModifyHive(root_, hive, path, check,
                    [&](HiveKey& top, const auto& parts, bool* changed, std::string*) {
                      // One timestamp for the whole change, given both to CreateKeyPath and to the
                      // value's key.
                      const uint64_t now = clock_();
                      bool created = false;
                      // created is not needed here: the value write below marks the hive changed
                      // in every case, even when the data is the same as before.
                      HiveKey& key = registry_detail::CreateKeyPath(top, parts, now, &created);
                      // An existing value of that name has its data replaced; otherwise Add
                      // records a new value.
                      if (std::string* existing = key.values.Find(name)) {
                        existing->assign(data);
                      } else {
                        key.values.Add(name, std::string(data));
                      }
                      key.lastWriteTime = now;
                      *changed = true;
                      return RegistryError::kOk;
                    });
}

std::optional<std::string> RegistryStore::GetValue(Hive hive, std::string_view path,
                                                   std::string_view name) const {
  std::optional<std::string> result;
  // result stays nullopt on every failure; only LastErrorDetail tells a missing value from a
  // missing key or an unreadable hive.
  VisitKey(root_, hive, path, [&](const HiveKey& key, const std::string&, std::string* detail) {
    const std::string* data = key.values.Find(name);
    if (data == nullptr) {
      *detail = "value \"" + std::string(name) + "\" not found in " + FullName(hive, path);
      return RegistryError::kNotFound;
    }
    result = *data;
    return RegistryError::kOk;
  });
  return result;
}

std::vector<RegistryValue> RegistryStore::ListValues(Hive hive, std::string_view path) const {
  std::vector<RegistryValue> values;
  // On any failure the list stays empty, which looks the same as a key without values.
  VisitKey(root_, hive, path, [&](const HiveKey& key, const std::string&, std::string*) {
    values = ValuesOf(key);
    return RegistryError::kOk;
  });
  return values;
}

RegistryError RegistryStore::DeleteValue(Hive hive, std::string_view path, std::string_view name) {
  const auto check = [&](std::string* detail) {
    return registry_detail::CheckValueName(name, detail);
  };
  return ModifyHive(root_, hive, path, check,
                    [&](HiveKey& top, const auto& parts, bool* changed, std::string* detail) {
                      // FindKey rather than CreateKeyPath: deleting from a missing key fails and
                      // does not create it.
                      HiveKey* key = registry_detail::FindKey(top, parts);
                      if (key == nullptr) return KeyNotFound(hive, path, detail);
                      if (!key->values.Remove(name)) {
                        *detail = "value \"" + std::string(name) + "\" not found in " +
                                  FullName(hive, path);
                        return RegistryError::kNotFound;
                      }
                      // The key's time changes only when a value was actually removed.
                      key->lastWriteTime = clock_();
                      *changed = true;
                      return RegistryError::kOk;
                    });
}

std::vector<std::string> RegistryStore::ListSubkeys(Hive hive, std::string_view path) const {
  std::vector<std::string> names;
  VisitKey(root_, hive, path, [&](const HiveKey& key, const std::string&, std::string*) {
    names = SubkeysOf(key);
    return RegistryError::kOk;
  });
  return names;
}

std::optional<std::string> RegistryStore::EnumSubkey(Hive hive, std::string_view path,
                                                     size_t index) const {
  std::optional<std::string> name;
  VisitKey(root_, hive, path, [&](const HiveKey& key, const std::string&, std::string* detail) {
    // Each call reads the hive again, so indexes from successive calls refer to what the file
    // holds at each moment, and a change made between calls can shift them; ReadTree returns every
    // name from one read.
    if (index >= key.subkeys.size()) {
      *detail = "no subkey at index " + std::to_string(index) + " of " + FullName(hive, path);
      return RegistryError::kNotFound;
    }
    name = key.subkeys.NameAt(index);
    return RegistryError::kOk;
  });
  return name;
}

namespace {

// Removes the key at `path` with everything below it; with `leafOnly`, a key
// that still has subkeys is refused instead (kHasSubkeys).
RegistryError RemoveKey(const std::filesystem::path& root, Hive hive, std::string_view path,
                        bool leafOnly) {
  return ModifyHive(root, hive, path, NoFurtherCheck,
                    [&](HiveKey& top, const auto& parts, bool* changed, std::string* detail) {
                      HiveKey* parent = nullptr;
                      HiveKey* key = nullptr;
                      if (!FindWithParent(top, parts, &parent, &key)) {
                        return KeyNotFound(hive, path, detail);
                      }
                      // Checked only for DeleteKey; DeleteTree goes on to remove the key with its
                      // whole subtree.
                      if (leafOnly && !key->subkeys.empty()) {
                        *detail = "key " + FullName(hive, path) + " has subkeys";
                        return RegistryError::kHasSubkeys;
                      }
                      // Children are held by unique_ptr, so removing the entry drops the whole
                      // subtree; the parent's last-write time is left as it is.
                      parent->subkeys.Remove(parts.back());
                      *changed = true;
                      return RegistryError::kOk;
                    });
}

}  // namespace

RegistryError RegistryStore::DeleteKey(Hive hive, std::string_view path) {
  return RemoveKey(root_, hive, path, /*leafOnly=*/true);
}

RegistryError RegistryStore::DeleteTree(Hive hive, std::string_view path) {
  return RemoveKey(root_, hive, path, /*leafOnly=*/false);
}

std::optional<uint64_t> RegistryStore::GetLastWriteTime(Hive hive, std::string_view path) const {
  std::optional<uint64_t> time;
  VisitKey(root_, hive, path, [&](const HiveKey& key, const std::string&, std::string* detail) {
    // Reached only after the hive read and the lookup succeeded, so a damaged or unreadable hive
    // reports that error instead; the root itself carries no time.
    if (path.empty()) {
      *detail = "the hive root " + std::string(HiveName(hive)) + " has no last-write time";
      return RegistryError::kInvalidName;
    }
    time = key.lastWriteTime;
    return RegistryError::kOk;
  });
  return time;
}

RegistryError RegistryStore::SetLastWriteTime(Hive hive, std::string_view path, uint64_t fileTime) {
  return ModifyHive(root_, hive, path, NoFurtherCheck,
                    [&](HiveKey& top, const auto& parts, bool* changed, std::string* detail) {
                      HiveKey* key = registry_detail::FindKey(top, parts);
                      if (key == nullptr) return KeyNotFound(hive, path, detail);
                      // The given time is stored as it is, without the clock; the hive root is
                      // already refused by SplitKey.
                      key->lastWriteTime = fileTime;
                      *changed = true;
                      return RegistryError::kOk;
                    });
}

RegistryError RegistryStore::ReadTree(Hive hive, std::string_view path, bool recursive,
                                      std::vector<RegistryKeyInfo>* keys) const {
  return VisitKey(root_, hive, path,
                  [&](const HiveKey& key, const std::string& storedPath, std::string*) {
                    // *keys is assigned only here, and the visitor runs only once the read and the
                    // lookup have succeeded, so a failure leaves it untouched.
                    std::vector<RegistryKeyInfo> collected;
                    CollectTree(key, storedPath, recursive, &collected);
                    *keys = std::move(collected);
                    return RegistryError::kOk;
                  });
}

RegistryError RegistryStore::Check(Hive hive) const {
  std::string detail;
  HiveKey tree;
  // The tree is read and thrown away; only the outcome of the read matters.
  const RegistryError e = HiveFile(root_, hive).Read(&tree, &detail);
  return Finish(e, std::move(detail));
}

RegistryError RegistryStore::Repair(Hive hive, RepairReport* report) {
  std::string detail;
  const RegistryError e = HiveFile(root_, hive).Repair(report, &detail);
  return Finish(e, std::move(detail));
}

RegistryError RegistryStore::ExportText(Hive hive, std::string_view path, std::string* text) const {
  return VisitKey(root_, hive, path,
                  [&](const HiveKey& key, const std::string& storedPath, std::string*) {
                    // The hive's own header first: an export is a hive file
                    // that a store can read as it is.
                    std::string out = registry_detail::HiveHeaderLine(hive);
                    out += "\n; Export of ";
                    out += FullName(hive, storedPath);
                    out += "\n\n";
                    // Sections are named from storedPath, so the export carries each key in stored
                    // case.
                    registry_detail::AppendSections(key, storedPath, hive, &out);
                    *text = std::move(out);
                    return RegistryError::kOk;
                  });
}

}  // namespace tremmox::platform
