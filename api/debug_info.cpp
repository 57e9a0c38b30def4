/*
 * Reads the diagnostic-log settings once from the registry store and routes each traced message to
 * a modal notice or to an appended file line. GetDebugInfo builds one static CDebugInfo and runs
 * Init before handing it out. Trace then switches on the mode Init chose. AppendLine opens, writes
 * and closes the file for every message, so a log deleted between messages is created again on the
 * next one.
 */
#include "api/debug_info.h"

#include <strings.h>

#include <cstdio>

#include "platform/notice/modal_notice.h"
#include "platform/registry/registry_store.h"
#include "platform/system/system_info.h"

namespace tremmox::api {
namespace {

constexpr const char* kKey = "Software\\Korvane\\tmApi";
constexpr const char* kValue = "DebugInfo";
constexpr const char* kCaption = "Tremmox API";

}  // namespace

void CDebugInfo::Init(const platform::RegistryStore& store, uint64_t now) {
  using platform::Hive;
  const auto lastWrite = store.GetLastWriteTime(Hive::kLocalMachine, kKey);
  // No key or no last-write time leaves the mode at DebugOff.
  if (!lastWrite) return;
  // Unsigned on purpose: a last-write time in the future gives a huge age.
  if (now - *lastWrite > kDebugInfoMaxAge) return;
  const auto value = store.GetValue(Hive::kLocalMachine, kKey, kValue);
  // The value must fit the buffer with its terminator, and not be empty.
  if (!value || value->size() + 1 > kDebugInfoPathBytes) return;
  // Cuts at the first embedded zero, as a terminated buffer would read it; a value made only of
  // zeros becomes empty and leaves the log off.
  const std::string text = value->substr(0, value->find('\0'));
  if (text.empty()) return;
  // Only the whole word matches, in any case: "MessageBox2" is taken as a file name.
  if (strcasecmp(text.c_str(), "MessageBox") == 0) {
    mode_ = DebugMessageBox;
  } else {
    path_ = text;
    mode_ = DebugFile;
  }
}

void CDebugInfo::Trace(const char* message) const {
  switch (mode_) {
    case DebugMessageBox:
      platform::ShowModalNotice(kCaption, message);
      break;
    case DebugFile:
      AppendLine(message);
      break;
    case DebugOff:
      break;
  }
}

std::string FormatLogPrefix(int year, int month, int day, int hour, int minute, int second,
                            int millisecond, uint32_t processId, uint32_t threadId) {
  char prefix[96];
  // Example: (2026, 3, 4, 5, 6, 7, 8, 0x1A2C, 0xBEEF) gives "2026-03-04 05:06:07.008      1A2C
  // BEEF ", 44 characters, with both ids right-aligned in eight columns.
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d  %8X  %8X ", year,
                month, day, hour, minute, second, millisecond, processId, threadId);
  return prefix;
}

void CDebugInfo::AppendLine(const char* message) const {
  FILE* file = std::fopen(path_.c_str(), "a");
  if (file == nullptr) return;
  const platform::LocalTime t = platform::CurrentLocalTime();
  const std::string prefix =
      FormatLogPrefix(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
                      platform::CurrentProcessId(), platform::CurrentThreadId());
  std::fputs(prefix.c_str(), file);
  std::fputs(message, file);
  std::fputs("\n", file);
  std::fclose(file);
}

const CDebugInfo& GetDebugInfo() {
  // A function-local static with a lambda initialiser: the language runs Init exactly once, even
  // when several threads arrive first at once.
  static const CDebugInfo info = [] {
    CDebugInfo created;
    created.Init(platform::RegistryStore::FromEnvironment(), platform::SystemTimeAsFileTime());
    return created;
  }();
  return info;
}

}  // namespace tremmox::api
