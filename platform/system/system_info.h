// System time, local time and the identifiers of the running process and
// thread, as the library's log and clocks need them.
#ifndef TREMMOX_PLATFORM_SYSTEM_INFO_H
#define TREMMOX_PLATFORM_SYSTEM_INFO_H

#include <cstdint>

namespace tremmox::platform {

// 100-ns units between 1601-01-01 and 1970-01-01 (UTC).
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;

// Current UTC time as a count of 100-ns units since 1601-01-01 (the form of
// registry last-write times). Follows changes of the system clock.
uint64_t SystemTimeAsFileTime();

// Converts between that form and seconds + nanoseconds since 1970.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

struct LocalTime {
  int year;
  int month;        // 1..12
  int day;          // 1..31
  int hour;
  int minute;
  int second;
  int millisecond;  // 0..999
};

// Current local time, using the TZ rules of the process.
LocalTime CurrentLocalTime();

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_SYSTEM_INFO_H
