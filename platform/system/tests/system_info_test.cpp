/*
 * Checks the file-time conversion against fixed instants, the realtime clock against time(), the
 * ranges of the local-time fields, and how thread and process ids relate.
 */
#include "platform/system/system_info.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace tremmox::platform {
namespace {

TEST(SystemInfo, FileTimeOfKnownInstants) {
  EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ull);
  // 2000-01-01T00:00:00Z is 125911584000000000 in 100-ns units since 1601.
  EXPECT_EQ(FileTimeFromUnix(946684800, 0), 125911584000000000ull);
  // 999 ns is 9.99 units of 100 ns; the conversion truncates it to 9.
  EXPECT_EQ(FileTimeFromUnix(0, 999), 116444736000000009ull);
}

TEST(SystemInfo, SystemTimeFollowsTheWallClock) {
  // time() drops the fraction of the second, so the bounds allow one second below and two seconds
  // above it.
  const uint64_t expected = FileTimeFromUnix(time(nullptr), 0);
  const uint64_t now = SystemTimeAsFileTime();
  EXPECT_GE(now + kFileTimeUnitsPerSecond, expected);
  EXPECT_LE(now, expected + 2 * kFileTimeUnitsPerSecond);
}

TEST(SystemInfo, LocalTimeFieldsAreInRange) {
  const LocalTime t = CurrentLocalTime();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
}

TEST(SystemInfo, ThreadIdentifiersDifferBetweenThreadsButNotProcesses) {
  const uint32_t mine = CurrentThreadId();
  uint32_t other = mine;
  uint32_t otherProcess = 0;
  // The lambda writes through references, and join() finishes before either value is read, so no
  // race is possible.
  std::thread([&] {
    other = CurrentThreadId();
    otherProcess = CurrentProcessId();
  }).join();
  // A second thread has a kernel thread id of its own but reports the same process id.
  EXPECT_NE(mine, other);
  EXPECT_EQ(otherProcess, CurrentProcessId());
  EXPECT_EQ(mine, CurrentProcessId());  // the main thread's id is the process id
}

}  // namespace
}  // namespace tremmox::platform
