// Feeds arbitrary bytes to the hive file reader. Beyond not crashing, the
// reader must build only trees that the store's own checks allow, and what
// it builds must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/hive_format.h"
#include "platform/registry/hive_tree.h"
#include "platform/registry/key_path.h"

namespace {

using tremmox::platform::Hive;
using tremmox::platform::RegistryError;
using namespace tremmox::platform::registry_detail;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every key and value below `key` passes the checks a caller's would.
void CheckTree(const HiveKey& key, const std::string& path, size_t depth) {
  std::string detail;
  for (size_t i = 0; i < key.values.size(); ++i) {
    Require(CheckValueName(key.values.NameAt(i), &detail) == RegistryError::kOk);
    Require(CheckValueData(key.values.At(i), &detail) == RegistryError::kOk);
  }
  for (size_t i = 0; i < key.subkeys.size(); ++i) {
    const std::string child = path.empty() ? key.subkeys.NameAt(i) : path + '\\' + key.subkeys.NameAt(i);
    std::vector<std::string_view> parts;
    Require(SplitKeyPath(child, &parts, &detail) == RegistryError::kOk);
    Require(parts.size() == depth + 1);
    CheckTree(*key.subkeys.At(i), child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (Hive hive : {Hive::kClassesRoot, Hive::kLocalMachine}) {
    const HiveKey tree = ParseHive(text, hive, nullptr);
    CheckTree(tree, "", 0);
    const std::string once = SerializeHive(tree, hive);
    ParseReport report;
    const HiveKey reread = ParseHive(once, hive, &report);
    Require(!report.damaged);
    Require(SerializeHive(reread, hive) == once);
  }
  return 0;
}
