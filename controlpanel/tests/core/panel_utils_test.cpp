/*
 * Unit tests for the panel's free helpers. They check CalcCrc16 against fixed check values and its
 * result on an empty range, the bit helpers on 8- and 16-bit values, DelayMs's event dispatch
 * while it waits, and EscapeDeviceText's handling of control bytes, backslashes and malformed
 * UTF-8. Each test stands alone; only the DelayMs test needs a QCoreApplication, which it creates
 * once if none exists yet.
 */
#include "controlpanel/core/panel_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstring>
#include <vector>

namespace tremmox::panel {
namespace {

TEST(PanelCrc16, KnownVectors) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t crc;
  };
  const char* text = "123456789";
  const Case cases[] = {
      {std::vector<uint8_t>(text, text + std::strlen(text)), 0x4B37},
      {std::vector<uint8_t>(24, 0), 0xF77A},
      {std::vector<uint8_t>(14, 0), 0x01AB},
  };
  for (const Case& c : cases) {
    uint16_t crc = 0;
    // Each case covers its whole vector from offset 0. The zero vectors of 24 and 14 bytes match
    // the lengths the block reader accepts for the long and short layouts.
    ASSERT_TRUE(CalcCrc16(c.bytes.data(), 0, c.bytes.size(), &crc));
    EXPECT_EQ(crc, c.crc) << c.bytes.size() << " bytes";
  }
}

TEST(PanelCrc16, EmptyOrInvertedRangeFailsWithTheStartValue) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint16_t crc = 0;
  // An empty range returns false and still writes 0xFFFF, so the caller's 0 is replaced by the
  // start value rather than left as it was.
  EXPECT_FALSE(CalcCrc16(bytes, 0, 0, &crc));
  EXPECT_EQ(crc, 0xFFFF);
  crc = 0;
  // Start 3 and end 3 is empty too, even though the offset lies inside the buffer.
  EXPECT_FALSE(CalcCrc16(bytes, 3, 3, &crc));
  EXPECT_EQ(crc, 0xFFFF);
  // A range that does not start at 0 covers only its own bytes.
  uint16_t tail = 0, whole = 0;
  // Range 2..4 and range 0..2 from bytes + 2 both cover the values 3 and 4. Equal results show the
  // skipped bytes are not folded in as a prefix.
  ASSERT_TRUE(CalcCrc16(bytes, 2, 4, &tail));
  ASSERT_TRUE(CalcCrc16(bytes + 2, 0, 2, &whole));
  EXPECT_EQ(tail, whole);
}

TEST(PanelBits, SetClearAndTest) {
  uint8_t value = 0;
  SetBit(value, 7);
  SetBit(value, 0);
  EXPECT_EQ(value, 0x81);
  ClearBit(value, 0);
  EXPECT_EQ(value, 0x80);
  EXPECT_TRUE(IsBitSet(value, 7));
  EXPECT_FALSE(IsBitSet(value, 0));
  // IsBitSet also takes a 16-bit value: bit 15 of 0x8000.
  EXPECT_TRUE(IsBitSet(0x8000, 15));
}

TEST(PanelDelayMs, DispatchesEventsWhileItWaits) {
  int argc = 1;
  char name[] = "panel_core_unit_test";
  char* argv[] = {name, nullptr};
  // Static, so at most one application is made per process. It stays null when another test
  // already created one, and it is kept to the end of the process.
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  bool fired = false;
  // A 5 ms timer inside a 40 ms delay can only fire if DelayMs runs the event loop while it waits.
  QTimer::singleShot(5, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  DelayMs(40);
  EXPECT_TRUE(fired);
  // The bound is one below the delay, leaving a millisecond for rounding in elapsed().
  EXPECT_GE(clock.elapsed(), 39);
  // 0 returns at once, without dispatching.
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  // The zero-delay timer is already queued, but DelayMs(0) returns without running the loop, so it
  // has not fired.
  DelayMs(0);
  EXPECT_FALSE(later);
  // A 1 ms delay does run the loop, and the queued timer fires.
  DelayMs(1);
  EXPECT_TRUE(later);
}

TEST(PanelUtils, DeviceTextIsPrintedWithControlsEscaped) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Each control byte, C1 control, invalid or cut UTF-8 sequence and encoded surrogate becomes
  // \xHH in upper-case hex, and a backslash is doubled. Valid multibyte UTF-8 passes unchanged.
  // The NUL case needs the length-3 constructor, since a C string would end at it.
  const Case cases[] = {
      {"/dev/hidraw0", "/dev/hidraw0"},
      {"Seat\x1b[2J\x1b[H", "Seat\\x1B[2J\\x1B[H"},             // clears no terminal
      {"a\nfake line\tseat", "a\\x0Afake line\\x09seat"},      // forges no line
      {"back\\slash", "back\\\\slash"},                        // an escape cannot be forged
      {"S\xc3\xa9rie \xe2\x84\xa2", "S\xc3\xa9rie \xe2\x84\xa2"},  // valid UTF-8 stays
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                     // C1 control (CSI)
      {"\xff\xc3", "\\xFF\\xC3"},                              // invalid or cut sequences
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                     // a UTF-16 surrogate
      {std::string("a\0b", 3), "a\\x00b"},
  };
  // The input is streamed on failure so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(EscapeDeviceText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tremmox::panel
