/*
 * Carries out each tmreg command against a RegistryStore: every command makes one or two store
 * calls, writes results to console.out, writes errors and questions to console.err, and returns an
 * exit code. Any RegistryError other than kOk goes through StoreFailure, which joins the store's
 * LastErrorDetail with the key's full name and picks exit 1 or 2. Commands that delete or
 * overwrite first look at what exists. Unless force is set, they then ask through Confirm on
 * console.in. Names and data pass through Printable before they are printed, so each one stays on
 * a single output line.
 */
#include "tools/tmreg/commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

#include "platform/registry/registry_text.h"

namespace tremmox::tmreg {
namespace {

using platform::RegistryError;
using platform::RegistryKeyInfo;
using platform::RegistryStore;

// Appended to I/O failures, because an unwritable store is cured by pointing the tool at another
// directory.
constexpr const char* kChooseStore =
    "Choose a writable store with --root DIR or TREMMOX_REGISTRY_DIR.";

// Every error goes to err behind the same prefix; the tests check that each failure message starts
// with it.
void Error(Console& console, const std::string& message) {
  console.err << "tmreg: ERROR: " << message << "\n";
}

// Names and data as one line: control characters shown as \n, \t, \xHH.
std::string Printable(std::string_view text) {
  // Digits for the \xHH escape; a byte 0x1B becomes "\x1B" (0x1B >> 4 = 1, 0x1B & 0xF = 0xB).
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Taken as unsigned so that bytes of 0x80 and above compare as large values and pass through
    // unchanged, which keeps UTF-8 intact; with a signed char they would test below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// An empty name is the key's default value and is labelled as reg labels it.
std::string ValueLabel(const std::string& name) {
  return name.empty() ? "(Default)" : Printable(name);
}

// The wording used inside sentences: "default value" for the empty name, otherwise value "name" in
// quotes.
std::string ValueDescription(const std::string& name) {
  return name.empty() ? std::string("default value") : "value \"" + Printable(name) + "\"";
}

// Gives the long hive name followed by the path, the same form used for the key in every message.
std::string FullName(platform::Hive hive, const std::string& path) {
  return KeyArgument{hive, path}.FullName();
}

// The formatted time followed by the raw 100 ns count in parentheses, so both can be compared
// against the stored number.
std::string TimeText(uint64_t fileTime) {
  return platform::FormatFileTime(fileTime) + " (" + std::to_string(fileTime) + ")";
}

// Reports a failed store call and gives the exit code for it.
int StoreFailure(Console& console, RegistryError error, const std::string& action,
                 const KeyArgument& key) {
  // Fetched once, before anything is printed; the kIo, kHasSubkeys, kDamaged, kTooLong and
  // kInvalidName messages all quote it.
  const std::string detail = RegistryStore::LastErrorDetail();
  switch (error) {
    // The hint names the hive with -s so that the user can list what does exist; the tests expect
    // every missing-key message to mention 'tmreg query'.
    case RegistryError::kNotFound:
      Error(console, "the key " + key.FullName() + " does not exist. List what is there with "
                     "'tmreg query " + std::string(platform::HiveName(key.hive)) + " -s'.");
      return kExitFailed;
    // The system's reason, such as "Not a directory", is followed by the advice to pick another
    // store.
    case RegistryError::kIo:
      Error(console, "cannot " + action + " " + key.FullName() + ": " + detail + ". " +
                         kChooseStore);
      return kExitFailed;
    case RegistryError::kHasSubkeys:
      Error(console, "cannot " + action + " " + key.FullName() + ": " + detail + ".");
      return kExitFailed;
    case RegistryError::kDamaged:
      // The position first, in one line, the way compilers report a fault.
      Error(console, detail + " (the store is damaged: nothing was read or changed; 'tmreg "
                     "repair " + std::string(platform::HiveName(key.hive)) +
                     "' keeps a copy of the file and rebuilds it from its readable lines)");
      return kExitFailed;
    // A name or data the store will not accept is a bad argument, so it exits 2, not 1; nothing is
    // stored, not even a cut-down copy.
    case RegistryError::kTooLong:
    case RegistryError::kInvalidName:
      Error(console, "cannot " + action + " " + key.FullName() + ": " + detail + ".");
      return kExitUsage;
    // Callers pass only failures; kOk falls through to exit 0.
    case RegistryError::kOk:
      break;
  }
  return kExitOk;
}

// Shared by Query and Delete; the hint to run query on the key keeps the 'tmreg query' advice in
// every missing-value error.
int MissingValue(Console& console, const KeyArgument& key, const std::string& name) {
  Error(console, "the key " + key.FullName() + " has no " + ValueDescription(name) +
                     ". List its values with 'tmreg query " + key.FullName() + "'.");
  return kExitFailed;
}

// Asks on `err` and reads the answer from `in`; yes or y (any case) agrees,
// anything else and the end of input refuse.
bool Confirm(Console& console, const std::string& question) {
  // Flushed so the question is visible before getline blocks on the answer.
  console.err << question << " (Yes/No) " << std::flush;
  std::string answer;
  // End of input, such as an empty stdin in the tests, counts as a refusal; the newline ends the
  // question's line.
  if (!std::getline(console.in, answer)) {
    console.err << "\n";
    return false;
  }
  // Lowercased so that Yes, YES and y all match; surrounding spaces are not trimmed, so " yes"
  // refuses.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

// A refused confirmation is a failed operation, exit 1, and the hint names the -f option that
// skips the question.
int Cancelled(Console& console, const std::string& hint) {
  Error(console, "the operation was cancelled. " + hint);
  return kExitFailed;
}

// A hive root has an empty path and no last-write time, so only its name is printed; query HKCR
// prints "HKEY_CLASSES_ROOT", a blank line, then the subkeys.
void PrintKeyHeader(const RegistryKeyInfo& info, platform::Hive hive, Console& console) {
  console.out << FullName(hive, info.path) << "\n";
  if (!info.path.empty()) {
    console.out << "    Last write time: " << TimeText(info.lastWriteTime) << "\n";
  }
}

// Every value is shown as REG_SZ, with four spaces of indent and four-space separators, the layout
// the query tests match exactly.
void PrintValue(const platform::RegistryValue& value, Console& console) {
  console.out << "    " << ValueLabel(value.name) << "    REG_SZ    " << Printable(value.data)
              << "\n";
}

// Compares ASCII case-insensitively, so "threadingmodel" finds "ThreadingModel". The sizes are
// compared first so that std::equal never reads past the end of value.name. The returned pointer
// points into info.values and is valid only while info is.
const platform::RegistryValue* FindValue(const RegistryKeyInfo& info, const std::string& name) {
  for (const auto& value : info.values) {
    if (value.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), value.name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &value;
    }
  }
  return nullptr;
}

}  // namespace

// ReadTree fills keys with the named key first and, when recursive, every key below it. With a
// value name, only the keys that hold that value are printed. Otherwise every key is printed with
// all its values, and a non-recursive query also lists the direct subkeys.
int Query(const RegistryStore& store, const KeyArgument& key, const ValueName& value,
          bool recursive, Console& console) {
  std::vector<RegistryKeyInfo> keys;
  if (RegistryError e = store.ReadTree(key.hive, key.path, recursive, &keys);
      e != RegistryError::kOk) {
    return StoreFailure(console, e, "read", key);
  }
  if (value) {
    // Counts the keys printed so far, so that a blank line separates each match from the one
    // before it.
    size_t matches = 0;
    for (const RegistryKeyInfo& info : keys) {
      const platform::RegistryValue* found = FindValue(info, *value);
      if (found == nullptr) continue;
      if (matches++ > 0) console.out << "\n";
      PrintKeyHeader(info, key.hive, console);
      PrintValue(*found, console);
    }
    if (matches == 0) {
      // Without -s the lookup was on one key, so the shorter missing-value message fits; with -s
      // the message covers the whole subtree.
      if (!recursive) return MissingValue(console, key, *value);
      Error(console, "no key in " + key.FullName() + " or below has the " +
                         ValueDescription(*value) + ". List the values with 'tmreg query " +
                         key.FullName() + " -s'.");
      return kExitFailed;
    }
    return kExitOk;
  }
  // Keys are printed in the order ReadTree returns them; the tests rely on a parent coming before
  // its children.
  for (size_t i = 0; i < keys.size(); ++i) {
    const RegistryKeyInfo& info = keys[i];
    if (i > 0) console.out << "\n";
    PrintKeyHeader(info, key.hive, console);
    for (const auto& v : info.values) PrintValue(v, console);
  }
  // ReadTree succeeded, so keys holds at least the named key. Subkey names are listed only without
  // -s, because a recursive query has already printed every key below.
  if (!recursive && !keys.front().subkeys.empty()) {
    console.out << "\n";
    for (const std::string& name : keys.front().subkeys) {
      // Under a hive root the path is empty, so no leading backslash is added; the subkey "CLSID"
      // of HKCR prints as HKEY_CLASSES_ROOT\CLSID.
      const std::string path = keys.front().path.empty() ? name : keys.front().path + "\\" + name;
      console.out << FullName(key.hive, path) << "\n";
    }
  }
  return kExitOk;
}

int Add(RegistryStore& store, const KeyArgument& key, const ValueName& value,
        const std::optional<std::string>& data, bool force, Console& console) {
  // With neither -v/--ve nor -d, only the key is created.
  if (!value && !data) {
    if (RegistryError e = store.CreateKey(key.hive, key.path); e != RegistryError::kOk) {
      return StoreFailure(console, e, "create", key);
    }
    console.out << "The operation completed successfully.\n";
    return kExitOk;
  }
  // A missing name means the default value and missing data means empty data: "-d dflt" sets the
  // default value to dflt, and "-v Empty" sets Empty to "".
  const std::string name = value.value_or("");
  // A value that does not exist yet is set without asking; only an existing one triggers the
  // question, and force skips the lookup altogether.
  if (!force && store.GetValue(key.hive, key.path, name).has_value() &&
      !Confirm(console, "The " + ValueDescription(name) + " of " + key.FullName() +
                            " exists. Overwrite it?")) {
    return Cancelled(console, "Add -f to overwrite without asking.");
  }
  if (RegistryError e = store.SetValue(key.hive, key.path, name, data.value_or(""));
      e != RegistryError::kOk) {
    // The action reads as "set the value \"X\" of", so the message becomes "cannot set the value
    // "X" of HKEY_...".
    return StoreFailure(console, e, "set the " + ValueDescription(name) + " of", key);
  }
  console.out << "The operation completed successfully.\n";
  return kExitOk;
}

int Delete(RegistryStore& store, const KeyArgument& key, const ValueName& value, bool force,
           Console& console) {
  // An empty path without a value would remove the whole hive, so it is refused with exit 2 before
  // the store is touched.
  if (key.path.empty() && !value) {
    Error(console, "refusing to delete the whole hive " + key.FullName() +
                       ". Name a key below it, as in " + key.FullName() + "\\Tremmox.Api.");
    return kExitUsage;
  }
  // Look first, so that a missing key or value is reported before any question.
  std::vector<RegistryKeyInfo> keys;
  // A non-recursive read is enough to learn whether the key exists and what values it holds.
  if (RegistryError e = store.ReadTree(key.hive, key.path, false, &keys); e != RegistryError::kOk) {
    return StoreFailure(console, e, "read", key);
  }
  if (value) {
    if (FindValue(keys.front(), *value) == nullptr) return MissingValue(console, key, *value);
    if (!force && !Confirm(console, "Delete the " + ValueDescription(*value) + " of " +
                                        key.FullName() + "?")) {
      return Cancelled(console, "Add -f to delete without asking.");
    }
    if (RegistryError e = store.DeleteValue(key.hive, key.path, *value); e != RegistryError::kOk) {
      // kNotFound at this point gets the same message as a value that was never there.
      if (e == RegistryError::kNotFound) return MissingValue(console, key, *value);
      return StoreFailure(console, e, "delete the " + ValueDescription(*value) + " of", key);
    }
  } else {
    // DeleteTree removes the key and all of its subkeys, so the question says so.
    if (!force && !Confirm(console, "Permanently delete the key " + key.FullName() +
                                        " and everything below it?")) {
      return Cancelled(console, "Add -f to delete without asking.");
    }
    if (RegistryError e = store.DeleteTree(key.hive, key.path); e != RegistryError::kOk) {
      return StoreFailure(console, e, "delete", key);
    }
  }
  console.out << "The operation completed successfully.\n";
  return kExitOk;
}

int Export(const RegistryStore& store, const KeyArgument& key, const std::string& file, bool force,
           Console& console) {
  std::string text;
  // The text is built first, so a missing key or a damaged store is reported before any file is
  // looked at or any question is asked.
  if (RegistryError e = store.ExportText(key.hive, key.path, &text); e != RegistryError::kOk) {
    return StoreFailure(console, e, "export", key);
  }
  // "-" writes only the text to out, with no question and no success line, so the output can be
  // piped on.
  if (file == "-") {
    console.out << text;
    return kExitOk;
  }
  // If the existence check fails, the file is treated as absent and no question is asked.
  std::error_code ignored;
  if (!force && std::filesystem::exists(file, ignored) &&
      !Confirm(console, "The file " + file + " exists. Overwrite it?")) {
    return Cancelled(console, "Add -f to overwrite without asking.");
  }
  // Opened in binary mode so the text is written byte for byte; trunc replaces any earlier
  // content.
  std::ofstream output(file, std::ios::binary | std::ios::trunc);
  if (output) output.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (output) output.close();
  // Failing to open, write or close all leave the stream false. errno is read at once, before
  // other calls can change it; a missing directory gives "No such file or directory".
  if (!output) {
    const int error = errno;
    Error(console, "cannot write the export of " + key.FullName() + " to " + file + ": " +
                       std::strerror(error) + ". Choose another file.");
    return kExitFailed;
  }
  console.out << "The operation completed successfully.\n";
  return kExitOk;
}

int Touch(RegistryStore& store, const KeyArgument& key, uint64_t fileTime, Console& console) {
  // A hive root has no last-write time, matching PrintKeyHeader, so naming one is a usage error.
  if (key.path.empty()) {
    Error(console, "the hive " + key.FullName() + " has no last-write time; name a key below it.");
    return kExitUsage;
  }
  if (RegistryError e = store.SetLastWriteTime(key.hive, key.path, fileTime);
      e != RegistryError::kOk) {
    return StoreFailure(console, e, "set the last-write time of", key);
  }
  console.out << "Last write time of " << key.FullName() << " set to " << TimeText(fileTime)
              << ".\n";
  return kExitOk;
}

int Repair(RegistryStore& store, platform::Hive hive, Console& console) {
  platform::RepairReport report;
  // An empty path makes any failure message name just the hive.
  if (RegistryError e = store.Repair(hive, &report); e != RegistryError::kOk) {
    return StoreFailure(console, e, "repair", KeyArgument{hive, ""});
  }
  // repaired is false when the hive was already readable; nothing is written then and the exit
  // code is still 0.
  if (!report.repaired) {
    console.out << "The hive " << platform::HiveName(hive) << " is sound; nothing was changed.\n";
    return kExitOk;
  }
  console.out << "Repaired " << platform::HiveName(hive) << ": " << report.fault << "\n"
              << "Dropped " << report.skippedLines << " line(s) that could not be read.\n"
              << "The damaged file is kept as " << report.keptCopy.string() << "\n";
  return kExitOk;
}

}  // namespace tremmox::tmreg
