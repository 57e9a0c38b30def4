/*
 * Walks and grows the in-memory key tree one path component at a time, each step a case-folded
 * lookup in the parent's subkey list. The lookups stop with null at the first missing component,
 * while CreateKeyPath adds a fresh key there and carries on, so every later component also becomes
 * a new key.
 */
#include "platform/registry/hive_tree.h"

namespace tremmox::platform::registry_detail {

HiveKey* FindKey(HiveKey& root, const std::vector<std::string_view>& components) {
  HiveKey* key = &root;
  for (std::string_view name : components) {
    std::unique_ptr<HiveKey>* child = key->subkeys.Find(name);
    if (child == nullptr) return nullptr;
    key = child->get();
  }
  return key;
}

const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string_view>& components) {
  // Reuses the mutable walk, which only reads, so casting away const changes nothing here.
  return FindKey(const_cast<HiveKey&>(root), components);
}

const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string_view>& components,
                       std::string* storedPath) {
  storedPath->clear();
  const HiveKey* key = &root;
  for (std::string_view name : components) {
    const size_t i = key->subkeys.IndexOf(name);
    if (i == key->subkeys.size()) return nullptr;
    if (!storedPath->empty()) *storedPath += '\\';
    *storedPath += key->subkeys.NameAt(i);
    key = key->subkeys.At(i).get();
  }
  return key;
}

HiveKey& CreateKeyPath(HiveKey& root, const std::vector<std::string_view>& components,
                       uint64_t time, bool* created) {
  *created = false;
  HiveKey* key = &root;
  for (std::string_view name : components) {
    std::unique_ptr<HiveKey>* child = key->subkeys.Find(name);
    if (child == nullptr) {
      auto fresh = std::make_unique<HiveKey>();
      fresh->lastWriteTime = time;
      // Reached only after Find returned null, which keeps names unique in the list; existing keys
      // keep their own last-write time.
      child = &key->subkeys.Add(name, std::move(fresh));
      *created = true;
    }
    key = child->get();
  }
  // With no components this is root itself and *created stays false.
  return *key;
}

}  // namespace tremmox::platform::registry_detail
