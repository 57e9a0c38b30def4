// The in-memory form of one hive: a tree of keys, each with its values and
// subkeys kept in creation order and found by case-folded name in constant
// time (a hostile file with many siblings must not make parsing quadratic).
// Internal to the registry store; not thread-safe, each operation works on
// its own copy read from the file.
#ifndef TREMMOX_PLATFORM_REGISTRY_HIVE_TREE_H
#define TREMMOX_PLATFORM_REGISTRY_HIVE_TREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/key_path.h"

namespace tremmox::platform::registry_detail {

// Items in insertion order, looked up by name without regard to ASCII case.
// Each name is stored in the case it was first added with.
template <typename T>
class NamedList {
 public:
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::string& NameAt(size_t i) const { return items_[i].first; }
  T& At(size_t i) { return items_[i].second; }
  const T& At(size_t i) const { return items_[i].second; }

  // Position of the named item; size() when absent.
  size_t IndexOf(std::string_view name) const {
    const auto it = index_.find(FoldCase(name));
    return it == index_.end() ? items_.size() : it->second;
  }
  T* Find(std::string_view name) {
    const size_t i = IndexOf(name);
    return i == items_.size() ? nullptr : &items_[i].second;
  }
  const T* Find(std::string_view name) const {
    return const_cast<NamedList*>(this)->Find(name);
  }

  // Adds an item under a name that is not present yet.
  T& Add(std::string_view name, T item) {
    index_.emplace(FoldCase(name), items_.size());
    items_.emplace_back(std::string(name), std::move(item));
    return items_.back().second;
  }

  // Removes the named item; false when absent. Linear in the list's size.
  bool Remove(std::string_view name) {
    const auto it = index_.find(FoldCase(name));
    if (it == index_.end()) return false;
    const size_t position = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& entry : index_) {
      if (entry.second > position) --entry.second;
    }
    return true;
  }

 private:
  std::vector<std::pair<std::string, T>> items_;
  std::unordered_map<std::string, size_t> index_;  // folded name -> position
};

struct HiveKey {
  uint64_t lastWriteTime = 0;
  NamedList<std::string> values;                   // "" is the default value
  NamedList<std::unique_ptr<HiveKey>> subkeys;
};

// The key at `components` below `root` (root itself for none); null when
// missing.
HiveKey* FindKey(HiveKey& root, const std::vector<std::string_view>& components);
const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string_view>& components);

// The same, also giving the key's path in the case its keys were created
// with ("CLSID\{...}" for "clsid\{...}").
const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string_view>& components,
                       std::string* storedPath);

// The key at `components`, created with its missing parents, each new key
// stamped with `time`. *created tells whether any key was made.
HiveKey& CreateKeyPath(HiveKey& root, const std::vector<std::string_view>& components,
                       uint64_t time, bool* created);

}  // namespace tremmox::platform::registry_detail

#endif  // TREMMOX_PLATFORM_REGISTRY_HIVE_TREE_H
