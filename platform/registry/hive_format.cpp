#include "platform/registry/hive_format.h"

#include <vector>

#include "platform/registry/registry_text.h"

namespace tremmox::platform::registry_detail {
namespace {

constexpr std::string_view kLastWritePrefix = "LastWrite=";

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Reads a quoted, escaped string starting at line[*pos] (which must be '"')
// into *out, refusing one whose decoded length exceeds `limit`. Leaves *pos
// after the closing quote.
bool ReadQuoted(std::string_view line, size_t* pos, size_t limit, std::string* out) {
  if (*pos >= line.size() || line[*pos] != '"') return false;
  const size_t start = *pos + 1;
  size_t i = start;
  while (i < line.size() && line[i] != '"') {
    i += line[i] == '\\' ? 2 : 1;
  }
  if (i >= line.size()) return false;  // no closing quote
  std::string decoded;
  if (!UnescapeRegistryText(line.substr(start, i - start), &decoded)) return false;
  if (decoded.size() > limit) return false;
  *out = std::move(decoded);
  *pos = i + 1;
  return true;
}

// `@="data"` or `"name"="data"`, optionally followed by blanks.
bool ParseValueLine(std::string_view line, std::string* name, std::string* data) {
  size_t pos = 0;
  std::string parsedName;
  std::string detail;
  if (line[0] == '@') {
    pos = 1;
  } else {
    if (!ReadQuoted(line, &pos, kMaxValueNameLength, &parsedName)) return false;
    // The default value is written as @; an empty quoted name is not ours.
    if (parsedName.empty()) return false;
    if (CheckValueName(parsedName, &detail) != RegistryError::kOk) return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string parsedData;
  if (!ReadQuoted(line, &pos, kMaxValueLength, &parsedData)) return false;
  if (!IsBlank(line.substr(pos))) return false;
  *name = std::move(parsedName);
  *data = std::move(parsedData);
  return true;
}

// `LastWrite=<decimal>` optionally followed by blanks and a ";" comment.
bool ParseLastWriteLine(std::string_view line, uint64_t* time) {
  size_t pos = kLastWritePrefix.size();
  uint64_t value = 0;
  size_t digits = 0;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
    const auto digit = static_cast<uint64_t>(line[pos] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;  // overflow
    value = value * 10 + digit;
    ++pos;
    ++digits;
  }
  if (digits == 0) return false;
  const std::string_view rest = line.substr(pos);
  const size_t comment = rest.find(';');
  if (!IsBlank(rest.substr(0, comment))) return false;
  *time = value;
  return true;
}

// "[HKEY_...\path]": the key it names, created when missing; null when the
// line does not name a key of this hive that passes the store's checks.
HiveKey* ParseSectionLine(std::string_view line, std::string_view hiveName, HiveKey& root) {
  if (line.size() < 2 || line.back() != ']') return nullptr;
  const std::string_view inner = line.substr(1, line.size() - 2);
  if (inner.size() <= hiveName.size() + 1 || !StartsWithIgnoringCase(inner, hiveName) ||
      inner[hiveName.size()] != '\\') {
    return nullptr;
  }
  std::vector<std::string_view> components;
  std::string detail;
  if (SplitKeyPath(inner.substr(hiveName.size() + 1), &components, &detail) != RegistryError::kOk) {
    return nullptr;
  }
  bool created = false;
  return &CreateKeyPath(root, components, 0, &created);
}

void AppendValueLine(std::string_view name, std::string_view data, std::string* out) {
  if (name.empty()) {
    *out += '@';
  } else {
    *out += '"';
    *out += EscapeRegistryText(name);
    *out += '"';
  }
  *out += "=\"";
  *out += EscapeRegistryText(data);
  *out += "\"\n";
}

}  // namespace

HiveKey ParseHive(std::string_view text, Hive hive, ParseReport* report) {
  ParseReport local;
  ParseReport& r = report != nullptr ? *report : local;
  r = ParseReport{};
  const std::string_view hiveName = HiveName(hive);
  HiveKey root;
  HiveKey* current = nullptr;  // the key of the last readable section
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsBlank(line) || line[0] == ';' || line[0] == '#') continue;

    bool understood = false;
    if (line[0] == '[') {
      // A section line that cannot be read must not let the values below it
      // fall into the previous section.
      current = line.size() <= kMaxHiveLineLength ? ParseSectionLine(line, hiveName, root) : nullptr;
      understood = current != nullptr;
    } else if (line.size() <= kMaxHiveLineLength && current != nullptr) {
      if (line[0] == '@' || line[0] == '"') {
        std::string name;
        std::string data;
        if (ParseValueLine(line, &name, &data)) {
          if (std::string* existing = current->values.Find(name)) {
            *existing = std::move(data);
          } else {
            current->values.Add(name, std::move(data));
          }
          understood = true;
        }
      } else if (StartsWithIgnoringCase(line, kLastWritePrefix)) {
        understood = ParseLastWriteLine(line, &current->lastWriteTime);
      }
    }
    if (!understood) {
      r.damaged = true;
      ++r.skippedLines;
    }
  }
  return root;
}

void AppendSections(const HiveKey& key, std::string_view path, Hive hive, std::string* out) {
  if (!path.empty()) {
    *out += '[';
    *out += HiveName(hive);
    *out += '\\';
    *out += path;
    *out += "]\nLastWrite=";
    *out += std::to_string(key.lastWriteTime);
    *out += " ; ";
    *out += FormatFileTime(key.lastWriteTime);
    *out += '\n';
    // The default value first, then the others in creation order.
    if (const std::string* data = key.values.Find("")) AppendValueLine("", *data, out);
    for (size_t i = 0; i < key.values.size(); ++i) {
      if (!key.values.NameAt(i).empty()) AppendValueLine(key.values.NameAt(i), key.values.At(i), out);
    }
    *out += '\n';
  }
  // Depth is bounded by kMaxKeyDepth: every key was checked when it was made.
  std::string childPath;
  for (size_t i = 0; i < key.subkeys.size(); ++i) {
    childPath.assign(path);
    if (!childPath.empty()) childPath += '\\';
    childPath += key.subkeys.NameAt(i);
    AppendSections(*key.subkeys.At(i), childPath, hive, out);
  }
}

std::string SerializeHive(const HiveKey& root, Hive hive) {
  std::string out = "; Tremmox registry hive ";
  out += HiveName(hive);
  out += "\n; One [section] per key; LastWrite is in 100-ns units since 1601-01-01 UTC.\n\n";
  AppendSections(root, "", hive, &out);
  return out;
}

}  // namespace tremmox::platform::registry_detail
