// Names inside a hive: ASCII case folding, and the checks every key path,
// value name and value must pass, whether it comes from a caller or from a
// hive file. Internal to the registry store.
#ifndef TREMMOX_PLATFORM_REGISTRY_KEY_PATH_H
#define TREMMOX_PLATFORM_REGISTRY_KEY_PATH_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_store.h"

namespace tremmox::platform::registry_detail {

// `text` with ASCII A-Z turned into a-z; other bytes unchanged.
std::string FoldCase(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Splits a backslash-separated key path into its components (views into
// `path`). The empty path gives no components (the hive root). Refuses with
// kTooLong a path over kMaxKeyPathLength bytes, deeper than kMaxKeyDepth or
// with a component over kMaxKeyNameLength; with kInvalidName an empty
// component or a control character. On failure *detail says why and
// *components is left untouched.
RegistryError SplitKeyPath(std::string_view path, std::vector<std::string_view>* components,
                           std::string* detail);

// Value name: at most kMaxValueNameLength bytes, no control character.
RegistryError CheckValueName(std::string_view name, std::string* detail);
// Value data: at most kMaxValueLength bytes.
RegistryError CheckValueData(std::string_view data, std::string* detail);

}  // namespace tremmox::platform::registry_detail

#endif  // TREMMOX_PLATFORM_REGISTRY_KEY_PATH_H
