/*
 * Builds each mutex's name by putting the process id, in upper-case hexadecimal, in place of the
 * first "%X" of its format.
 */
#include "platform/sync/named_mutex.h"

#include <cstdio>

namespace tremmox::platform {

std::string FormatMutexName(std::string_view format, uint32_t value) {
  // Nine bytes hold the eight hex digits of the largest uint32_t plus the terminator.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%X", value);
  std::string name(format);
  // A format without "%X" is returned unchanged.
  if (const auto at = name.find("%X"); at != std::string::npos) {
    name.replace(at, 2, hex);
  }
  return name;
}

NamedMutex::NamedMutex(std::string_view format, uint32_t processId)
    : name_(FormatMutexName(format, processId)) {}

}  // namespace tremmox::platform
