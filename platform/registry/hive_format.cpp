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

// Where a line was not understood: the 0-based offset in the line, and what
// was wrong there.
struct LineFault {
  size_t offset = 0;
  std::string what;
};

bool Fail(LineFault* fault, size_t offset, std::string what) {
  fault->offset = offset;
  fault->what = std::move(what);
  return false;
}

// Reads a quoted, escaped string starting at line[*pos] (which must be '"')
// into *out, refusing one whose decoded length exceeds `limit`. Leaves *pos
// after the closing quote.
bool ReadQuoted(std::string_view line, size_t* pos, size_t limit, std::string* out,
                LineFault* fault) {
  if (*pos >= line.size() || line[*pos] != '"') return Fail(fault, *pos, "expected '\"'");
  const size_t start = *pos + 1;
  size_t i = start;
  while (i < line.size() && line[i] != '"') {
    i += line[i] == '\\' ? 2 : 1;
  }
  if (i >= line.size()) return Fail(fault, *pos, "no closing '\"' for this string");
  std::string decoded;
  if (!UnescapeRegistryText(line.substr(start, i - start), &decoded)) {
    return Fail(fault, start, "bad escape or control character in this string");
  }
  if (decoded.size() > limit) {
    return Fail(fault, start, "string longer than " + std::to_string(limit) + " bytes");
  }
  *out = std::move(decoded);
  *pos = i + 1;
  return true;
}

// `@="data"` or `"name"="data"`, optionally followed by blanks.
bool ParseValueLine(std::string_view line, std::string* name, std::string* data,
                    LineFault* fault) {
  size_t pos = 0;
  std::string parsedName;
  std::string detail;
  if (line[0] == '@') {
    pos = 1;
  } else {
    if (!ReadQuoted(line, &pos, kMaxValueNameLength, &parsedName, fault)) return false;
    // The default value is written as @; an empty quoted name is not ours.
    if (parsedName.empty()) return Fail(fault, 0, "empty value name (the default value is @)");
    if (CheckValueName(parsedName, &detail) != RegistryError::kOk) return Fail(fault, 0, detail);
  }
  if (pos >= line.size() || line[pos] != '=') return Fail(fault, pos, "expected '='");
  ++pos;
  std::string parsedData;
  if (!ReadQuoted(line, &pos, kMaxValueLength, &parsedData, fault)) return false;
  if (!IsBlank(line.substr(pos))) return Fail(fault, pos, "unexpected text after the value");
  *name = std::move(parsedName);
  *data = std::move(parsedData);
  return true;
}

// `LastWrite=<decimal>` optionally followed by blanks and a ";" comment.
bool ParseLastWriteLine(std::string_view line, uint64_t* time, LineFault* fault) {
  size_t pos = kLastWritePrefix.size();
  uint64_t value = 0;
  size_t digits = 0;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
    const auto digit = static_cast<uint64_t>(line[pos] - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      return Fail(fault, kLastWritePrefix.size(), "last-write time out of range");
    }
    value = value * 10 + digit;
    ++pos;
    ++digits;
  }
  if (digits == 0) return Fail(fault, pos, "expected a decimal last-write time");
  const std::string_view rest = line.substr(pos);
  const size_t comment = rest.find(';');
  if (!IsBlank(rest.substr(0, comment))) {
    return Fail(fault, pos, "unexpected text after the last-write time");
  }
  *time = value;
  return true;
}

// "[HKEY_...\path]": the key it names, created when missing; null when the
// line does not name a key of this hive that passes the store's checks.
HiveKey* ParseSectionLine(std::string_view line, std::string_view hiveName, HiveKey& root,
                          LineFault* fault) {
  if (line.size() < 2 || line.back() != ']') {
    Fail(fault, line.size(), "expected ']' at the end of the section line");
    return nullptr;
  }
  const std::string_view inner = line.substr(1, line.size() - 2);
  if (inner.size() <= hiveName.size() + 1 || !StartsWithIgnoringCase(inner, hiveName) ||
      inner[hiveName.size()] != '\\') {
    Fail(fault, 1, "the section does not name a key of " + std::string(hiveName));
    return nullptr;
  }
  std::vector<std::string_view> components;
  std::string detail;
  if (SplitKeyPath(inner.substr(hiveName.size() + 1), &components, &detail) != RegistryError::kOk) {
    Fail(fault, hiveName.size() + 2, detail);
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

std::string HiveHeaderLine(Hive hive) {
  constexpr std::string_view kHiveHeaderPrefix = "; Tremmox registry hive ";
  return std::string(kHiveHeaderPrefix) + std::string(HiveName(hive));
}

HiveKey ParseHive(std::string_view text, Hive hive, ParseReport* report) {
  ParseReport local;
  ParseReport& r = report != nullptr ? *report : local;
  r = ParseReport{};
  const auto fault = [&r](size_t line, size_t offset, std::string what) {
    if (!r.damaged) {
      r.line = line;
      r.column = offset + 1;
      r.what = std::move(what);
    }
    r.damaged = true;
  };
  const std::string_view hiveName = HiveName(hive);
  const std::string header = HiveHeaderLine(hive);
  HiveKey root;
  HiveKey* current = nullptr;  // the key of the last readable section
  if (text.empty()) fault(1, 0, "empty file; a hive file starts with \"" + header + "\"");
  size_t pos = 0;
  size_t lineNumber = 0;
  while (pos < text.size()) {
    ++lineNumber;
    const size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      // Every writer ends the file with a line end: a last line without one
      // is a file cut short.
      fault(lineNumber, line.size(), "the file ends inside this line (truncated?)");
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1 && line != header) {
      size_t at = 0;
      while (at < line.size() && at < header.size() && line[at] == header[at]) ++at;
      fault(1, at, "expected the header \"" + header + "\"");
      // Read on: a repair keeps what the rest describes.
    }
    if (IsBlank(line) || line[0] == ';' || line[0] == '#') continue;

    bool understood = false;
    LineFault lineFault;
    if (line.size() > kMaxHiveLineLength) {
      lineFault = {kMaxHiveLineLength, "line longer than " + std::to_string(kMaxHiveLineLength) +
                                           " bytes"};
      // A section line that cannot be read must not let the values below it
      // fall into the previous section.
      if (line[0] == '[') current = nullptr;
    } else if (line[0] == '[') {
      current = ParseSectionLine(line, hiveName, root, &lineFault);
      understood = current != nullptr;
    } else if (current == nullptr) {
      lineFault = {0, "a value line outside a readable [section]"};
    } else if (line[0] == '@' || line[0] == '"') {
      std::string name;
      std::string data;
      if (ParseValueLine(line, &name, &data, &lineFault)) {
        if (std::string* existing = current->values.Find(name)) {
          *existing = std::move(data);
        } else {
          current->values.Add(name, std::move(data));
        }
        understood = true;
      }
    } else if (StartsWithIgnoringCase(line, kLastWritePrefix)) {
      understood = ParseLastWriteLine(line, &current->lastWriteTime, &lineFault);
    } else {
      lineFault = {0, "not a section, value, LastWrite or comment line"};
    }
    if (!understood) {
      fault(lineNumber, lineFault.offset, lineFault.what);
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
  std::string out = HiveHeaderLine(hive);
  out += "\n; One [section] per key; LastWrite is in 100-ns units since 1601-01-01 UTC.\n\n";
  AppendSections(root, "", hive, &out);
  return out;
}

}  // namespace tremmox::platform::registry_detail
