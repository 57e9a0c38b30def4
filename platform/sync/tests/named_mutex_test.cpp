/*
 * Checks that the process id replaces "%X" in upper-case hexadecimal, up to the widest value.
 */
#include "platform/sync/named_mutex.h"

#include <gtest/gtest.h>

namespace tremmox::platform {
namespace {

TEST(NamedMutex, NameCarriesTheProcessIdInUpperCaseHex) {
  NamedMutex m("Tremmox Effects Mutex for process %X", 0x1A2C);
  EXPECT_EQ(m.name(), "Tremmox Effects Mutex for process 1A2C");
  // 0xFFFFFFFF fills all eight hex digits that the buffer allows.
  EXPECT_EQ(FormatMutexName("Tremmox Timer Reentrance Mutex for process %X", 0xFFFFFFFF),
            "Tremmox Timer Reentrance Mutex for process FFFFFFFF");
}

}  // namespace
}  // namespace tremmox::platform
