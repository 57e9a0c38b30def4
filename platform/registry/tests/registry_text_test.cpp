/*
 * Exercises the registry's text helpers: byte escaping and unescaping, and conversion between file
 * time tick counts and ISO UTC text. Escaping must round-trip every byte, must leave no raw
 * control characters, and must refuse malformed escapes. FormatFileTime always writes seven
 * fraction digits with a trailing Z. ParseFileTime accepts a T or a space separator, one to seven
 * fraction digits and a required Z, and rejects out-of-range fields.
 */
#include "platform/registry/registry_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tremmox::platform {
namespace {

TEST(RegistryText, EscapesRoundTripEveryByte) {
  std::string all;
  // All 256 byte values, including NUL and the bytes above 0x7F.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string escaped = EscapeRegistryText(all);
  for (char c : escaped) {
    const auto byte = static_cast<unsigned char>(c);
    // Only control bytes are checked here; the round trip below covers the high bytes.
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "raw control character " << int{byte};
  }
  std::string back;
  ASSERT_TRUE(UnescapeRegistryText(escaped, &back));
  EXPECT_EQ(back, all);
  // Quote and backslash get backslash escapes, newline, return and tab get letter escapes, and
  // other control bytes become \x with two uppercase hex digits.
  EXPECT_EQ(EscapeRegistryText(std::string("a\"b\\c\nd\re\tf\x01g\x7F", 14)),
            "a\\\"b\\\\c\\nd\\re\\tf\\x01g\\x7F");
}

TEST(RegistryText, RefusesBrokenEscapes) {
  // Covers a trailing backslash, an unknown escape letter, \x with fewer than two or non-hex
  // digits, and raw control bytes.
  for (const char* text : {"\\", "a\\", "\\q", "\\x", "\\x4", "\\xG0", "\\x0g", "raw\ttab",
                           "raw\x7F"}) {
    std::string out;
    EXPECT_FALSE(UnescapeRegistryText(text, &out)) << text;
  }
  std::string out;
  // Hex digits may be in either case, and \x00 yields a real NUL, so the expected string is built
  // with an explicit length of 2.
  EXPECT_TRUE(UnescapeRegistryText("\\xfF\\x00", &out));
  EXPECT_EQ(out, std::string("\xFF\0", 2));
}

TEST(RegistryText, FormatsFileTimes) {
  EXPECT_EQ(FormatFileTime(0), "1601-01-01T00:00:00.0000000Z");
  EXPECT_EQ(FormatFileTime(116444736000000000ull), "1970-01-01T00:00:00.0000000Z");
  // One tick is a tenth of a microsecond, so a count of 1 shows in the seventh fraction digit.
  EXPECT_EQ(FormatFileTime(125911584000000001ull), "2000-01-01T00:00:00.0000001Z");
  // 2024-02-29T23:59:59.9999999Z, a leap day.
  EXPECT_EQ(FormatFileTime(133537247999999999ull), "2024-02-29T23:59:59.9999999Z");
  // Even the largest count formats, with a five-digit year.
  EXPECT_EQ(FormatFileTime(UINT64_MAX), "60056-05-28T05:36:10.9551615Z");
}

TEST(RegistryText, ParsesIsoTimes) {
  struct Case {
    const char* text;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {"1601-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00Z", 116444736000000000ull},
      {"2000-01-01 00:00:00.0000001Z", 125911584000000001ull},
      {"2000-01-01T00:00:00.5Z", 125911584005000000ull},
      {"2024-02-29T23:59:59.9999999Z", 133537247999999999ull},
      {"9999-12-31T23:59:59Z", 2650467743990000000ull},
      {"2023-02-29T00:00:00Z", std::nullopt},  // not a leap year
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-01T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:60:00Z", std::nullopt},
      {"2024-01-01T00:00:60Z", std::nullopt},
      {"1600-12-31T23:59:59Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},  // UTC must be said
      {"2024-01-01T00:00:00+01:00", std::nullopt},
      {"2024-01-01T00:00:00.Z", std::nullopt},
      {"2024-01-01T00:00:00.12345678Z", std::nullopt},
      {"2024-1-01T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFileTime(c.text), c.expected) << c.text;
    if (c.expected) {
      // Every accepted value must also survive a format-then-parse trip.
      EXPECT_EQ(ParseFileTime(FormatFileTime(*c.expected)), c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace tremmox::platform
