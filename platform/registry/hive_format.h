// The text format of a hive file, read and written as a whole:
//
//   ; Tremmox registry hive HKEY_CLASSES_ROOT
//
//   [HKEY_CLASSES_ROOT\CLSID\{22420DBA-2927-4D71-B6B8-028982A62B72}]
//   LastWrite=133579872000000000 ; 2024-04-15T12:00:00.0000000Z
//   @="Korvane Tremmox Vibro Cap API"
//   "ThreadingModel"="Both"
//
// One section per key, parents before children, subkeys and values in
// creation order. "[path]" names the key from the hive's name; "LastWrite="
// gives its last-write time in 100-ns units since 1601-01-01 UTC (anything
// after it from ";" on is a comment); "@=" is the default value; names and
// data are quoted with the escapes of EscapeRegistryText. Lines starting with
// ";" or "#" and blank lines are comments. Lines end with LF (a CR before it
// is ignored). The first line is the header "; Tremmox registry hive " and
// the hive's name, exactly; the last line ends with LF like every other.
//
// The reader never fails: it skips every line it does not understand (and
// the values after a section line it cannot read) and reports the first
// fault with its line and column, so that a damaged file can be refused with
// its position (the store's readers and writers do) or repaired into the
// hive that the readable lines describe (an explicit repair). A key named by a section
// without its parents' sections gets them with last-write time 0; a key
// without a LastWrite line has time 0; sections naming the same key merge
// (later values and times win). Everything read is checked against the
// store's limits, so the tree it builds could also have been built by calls.
#ifndef TREMMOX_PLATFORM_REGISTRY_HIVE_FORMAT_H
#define TREMMOX_PLATFORM_REGISTRY_HIVE_FORMAT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry/hive_tree.h"
#include "platform/registry/registry_store.h"

namespace tremmox::platform::registry_detail {

// Longest line a valid hive file holds: a value line whose name and data are
// at their limits and made entirely of \xHH escapes. Longer lines are skipped
// without being looked at.
constexpr size_t kMaxHiveLineLength = 4 * (kMaxValueNameLength + kMaxValueLength) + 16;

// The first line of a hive file: "; Tremmox registry hive " and the hive's name.
std::string HiveHeaderLine(Hive hive);

struct ParseReport {
  bool damaged = false;     // some line was not understood, or the file's frame is wrong
  size_t skippedLines = 0;  // lines other than comments and blanks that were skipped
  // The first fault: 1-based line and column (in bytes), and what was wrong.
  size_t line = 0;
  size_t column = 0;
  std::string what;
};

// Builds the tree that `text` describes for `hive`. Never fails; *report
// (may be null) tells whether anything was skipped, and where first.
HiveKey ParseHive(std::string_view text, Hive hive, ParseReport* report);

// The whole hive's text: a comment naming the hive, then every key.
std::string SerializeHive(const HiveKey& root, Hive hive);

// Appends the section of `key`, whose path below the hive is `path`, and the
// sections of all keys below it. The hive root (empty path) has no section
// of its own.
void AppendSections(const HiveKey& key, std::string_view path, Hive hive, std::string* out);

}  // namespace tremmox::platform::registry_detail

#endif  // TREMMOX_PLATFORM_REGISTRY_HIVE_FORMAT_H
