/*
 * Reads the realtime clock and converts it to 100-ns units counted from 1601, or to local calendar
 * fields. It also reports the kernel's process and thread ids.
 */
#include "platform/system/system_info.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace tremmox::platform {

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  // Whole seconds are scaled to 100-ns units and the 1601-to-1970 offset is added; nanoseconds are
  // divided by 100 with truncation, so 999 ns adds 9.
  return kFileTimeUnixEpoch + static_cast<uint64_t>(seconds) * kFileTimeUnitsPerSecond +
         nanoseconds / 100;
}

uint64_t SystemTimeAsFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return FileTimeFromUnix(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

LocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0, hence the +1900 and +1.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,   static_cast<int>(now.tv_nsec / 1000000)};
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

// gettid is called directly through syscall, giving the kernel thread id rather than a std::thread
// id.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace tremmox::platform
