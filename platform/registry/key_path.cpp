/*
 * Checks key paths and value names against the store's length, depth and character limits, and
 * compares names with case folded for ASCII A to Z only. SplitKeyPath returns views into the
 * caller's path, so its components are valid only while that text lives. On failure the checkers
 * fill *detail and leave *components untouched.
 */
#include "platform/registry/key_path.h"

namespace tremmox::platform::registry_detail {
namespace {

// Bytes outside A to Z, including those of 0x80 and above, pass unchanged, so non-ASCII letters
// compare case-sensitively.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControl(char c) {
  // Unsigned so that bytes above 0x7F count as ordinary characters rather than negative values
  // below 0x20.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

RegistryError SplitKeyPath(std::string_view path, std::vector<std::string_view>* components,
                           std::string* detail) {
  // The total length is refused before any splitting is done.
  if (path.size() > kMaxKeyPathLength) {
    *detail = "key path of " + std::to_string(path.size()) + " bytes is longer than " +
              std::to_string(kMaxKeyPathLength);
    return RegistryError::kTooLong;
  }
  std::vector<std::string_view> parts;
  // An empty path gives no components, which names the root itself.
  if (!path.empty()) {
    size_t start = 0;
    while (true) {
      const size_t end = path.find('\\', start);
      const std::string_view part =
          path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      // For example "A\\\\B" or a trailing backslash yields an empty part here.
      if (part.empty()) {
        *detail = "key path has an empty name (a leading, trailing or doubled backslash)";
        return RegistryError::kInvalidName;
      }
      if (part.size() > kMaxKeyNameLength) {
        *detail = "key name of " + std::to_string(part.size()) + " bytes is longer than " +
                  std::to_string(kMaxKeyNameLength);
        return RegistryError::kTooLong;
      }
      if (HasControl(part)) {
        *detail = "key name holds a control character";
        return RegistryError::kInvalidName;
      }
      // Checked before the push, so exactly kMaxKeyDepth components pass and one more fails.
      if (parts.size() == kMaxKeyDepth) {
        *detail = "key path is deeper than " + std::to_string(kMaxKeyDepth) + " levels";
        return RegistryError::kTooLong;
      }
      parts.push_back(part);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  *components = std::move(parts);
  return RegistryError::kOk;
}

// An empty name passes; it is the default value.
RegistryError CheckValueName(std::string_view name, std::string* detail) {
  if (name.size() > kMaxValueNameLength) {
    *detail = "value name of " + std::to_string(name.size()) + " bytes is longer than " +
              std::to_string(kMaxValueNameLength);
    return RegistryError::kTooLong;
  }
  if (HasControl(name)) {
    *detail = "value name holds a control character";
    return RegistryError::kInvalidName;
  }
  return RegistryError::kOk;
}

RegistryError CheckValueData(std::string_view data, std::string* detail) {
  // Only length is checked: data, unlike names, may hold control characters.
  if (data.size() > kMaxValueLength) {
    *detail = "value of " + std::to_string(data.size()) + " bytes is longer than " +
              std::to_string(kMaxValueLength);
    return RegistryError::kTooLong;
  }
  return RegistryError::kOk;
}

}  // namespace tremmox::platform::registry_detail
