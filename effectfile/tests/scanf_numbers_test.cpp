/*
 * Checks ReadDecimal and ReadHex against sscanf with "%d" and "%X" on every text whose scanf
 * result is defined. It also pins down what they do where scanf's result is not defined: decimal
 * saturates to the int32 bounds and hex is refused as kOutOfRange. Each case gives the expected
 * FieldRead and the value written.
 */
#include "effectfile/scanf_numbers.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>

namespace tremmox::effectfile {
namespace {

struct DecimalCase {
  const char* text;
  FieldRead read;
  int32_t value;
  bool inRange;  // scanf's own result is defined for this text
};

TEST(ScanfNumbers, DecimalReadsLikePercentDAndSaturates) {
  const DecimalCase cases[] = {
      {"12", FieldRead::kRead, 12, true},
      {"12ms", FieldRead::kRead, 12, true},
      {"0x10", FieldRead::kRead, 0, true},
      {" \t\n7", FieldRead::kRead, 7, true},
      {"+5", FieldRead::kRead, 5, true},
      {"-1", FieldRead::kRead, -1, true},
      {"-0", FieldRead::kRead, 0, true},
      {"2147483647", FieldRead::kRead, INT32_MAX, true},
      {"-2147483648", FieldRead::kRead, INT32_MIN, true},
      {"", FieldRead::kNoInput, 0, true},
      {"   ", FieldRead::kNoInput, 0, true},
      {"x1", FieldRead::kNoDigits, 0, true},
      {"-", FieldRead::kNoDigits, 0, true},
      {"+ 1", FieldRead::kNoDigits, 0, true},
      {"--1", FieldRead::kNoDigits, 0, true},
      // Out of range: saturated, where glibc's scanf would wrap (4294967297
      // would read as 1).
      {"2147483648", FieldRead::kRead, INT32_MAX, false},
      {"4294967297", FieldRead::kRead, INT32_MAX, false},
      {"99999999999999999999999", FieldRead::kRead, INT32_MAX, false},
      {"18446744073709551621", FieldRead::kRead, INT32_MAX, false},  // 2^64 + 5
      {"-2147483649", FieldRead::kRead, INT32_MIN, false},
      {"-99999999999999999999999", FieldRead::kRead, INT32_MIN, false},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\"");
    // The 0x5A5A starting value shows that the output is written only on kRead and left alone
    // otherwise.
    int32_t value = 0x5A5A;
    EXPECT_EQ(ReadDecimal(c.text, &value), c.read);
    EXPECT_EQ(value, c.read == FieldRead::kRead ? c.value : 0x5A5A);
    if (c.inRange) {
      int scanned = 0x5A5A;
      const int n = std::sscanf(c.text, "%d", &scanned);
      // The FieldRead results map onto sscanf's return: kRead to 1 field, kNoDigits to 0, and
      // kNoInput (empty or only white space) to EOF.
      EXPECT_EQ(n, c.read == FieldRead::kRead ? 1 : c.read == FieldRead::kNoDigits ? 0 : EOF);
      if (n == 1) {
        EXPECT_EQ(scanned, value);
      }
    }
  }
}

struct HexCase {
  const char* text;
  FieldRead read;
  uint32_t value;
  bool inRange;
};

// As with "%X", a minus sign negates modulo 2^32. For example, "-E0E" gives 0x100000000 - 0xE0E =
// 0xFFFFF1F2, and "0x" alone reads its 0.
TEST(ScanfNumbers, HexReadsLikePercentXAndSaturates) {
  const HexCase cases[] = {
      {"E0E", FieldRead::kRead, 0x0E0E, true},
      {"0x0E0E", FieldRead::kRead, 0x0E0E, true},
      {"0X0e0e", FieldRead::kRead, 0x0E0E, true},
      {" e0e", FieldRead::kRead, 0x0E0E, true},
      {"200", FieldRead::kRead, 0x200, true},
      {"20g", FieldRead::kRead, 0x20, true},
      {"0x", FieldRead::kRead, 0, true},
      {"0xg", FieldRead::kRead, 0, true},
      {"-1", FieldRead::kRead, 0xFFFFFFFF, true},
      {"-E0E", FieldRead::kRead, 0xFFFFF1F2, true},
      {"+200", FieldRead::kRead, 0x200, true},
      {"FFFFFFFF", FieldRead::kRead, 0xFFFFFFFF, true},
      {"", FieldRead::kNoInput, 0, true},
      {" \t", FieldRead::kNoInput, 0, true},
      {"zz", FieldRead::kNoDigits, 0, true},
      {"x1", FieldRead::kNoDigits, 0, true},
      {"+", FieldRead::kNoDigits, 0, true},
      // Out of range, whatever the sign: refused, where glibc's scanf would
      // give 0 for 100000000 and strtoul 0xFFFFFFFF.
      {"100000000", FieldRead::kOutOfRange, 0, false},
      {"0x1FFFFFFFF", FieldRead::kOutOfRange, 0, false},
      {"-100000000", FieldRead::kOutOfRange, 0, false},
      {"0000000000FFFFFFFF", FieldRead::kRead, 0xFFFFFFFF, true},
  };
  // The last case shows that range is judged on the value, not the digit count: ten leading zeros
  // before FFFFFFFF still read as 0xFFFFFFFF.
  for (const HexCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\"");
    uint32_t value = 0x5A5A;
    EXPECT_EQ(ReadHex(c.text, &value), c.read);
    // The sentinel is written as unsigned here to compare against the uint32_t output.
    EXPECT_EQ(value, c.read == FieldRead::kRead ? c.value : 0x5A5Au);
    if (c.inRange) {
      unsigned scanned = 0x5A5A;
      const int n = std::sscanf(c.text, "%X", &scanned);
      EXPECT_EQ(n, c.read == FieldRead::kRead ? 1 : c.read == FieldRead::kNoDigits ? 0 : EOF);
      if (n == 1) {
        EXPECT_EQ(scanned, value);
      }
    }
  }
}

}  // namespace
}  // namespace tremmox::effectfile
