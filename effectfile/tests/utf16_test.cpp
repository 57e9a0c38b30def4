// The one UTF-8 <-> UTF-16 converter (tremmox/utf16.h) that the loader, the
// tools, the simulator and the host example share.
#include "tremmox/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace tremmox {
namespace {

TEST(Utf16, Utf8ToUtf16TakesEveryLengthOfSequence) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"seat.xml", u"seat.xml"},
      {"\xC3\xA9\xD0\x96", u"\u00e9\u0416"},                // 2 bytes
      {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20ac\uffff"},         // 3 bytes, to the end of the plane
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                   // 4 bytes: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                   // the last code point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::u16string out = u"untouched";
    ASSERT_TRUE(Utf8ToUtf16(c.utf8, &out));
    EXPECT_EQ(out, c.utf16);
    std::string back = "untouched";
    ASSERT_TRUE(Utf16ToUtf8(out, &back));
    EXPECT_EQ(back, c.utf8);
  }
}

TEST(Utf16, MalformedInputIsRefusedAndLeavesTheOutputAlone) {
  const std::string badUtf8[] = {
      "\x80",              // a continuation byte first
      "a\xC3",             // cut after the lead byte
      "\xE2\x82",          // cut in a 3-byte sequence
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\xAF",      // overlong '/'
      "\xF0\x82\x82\xAC",  // overlong euro sign
      "\xED\xA0\x80",      // a surrogate code point
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",              // never in UTF-8
      "\xC3\x28",          // lead byte, then no continuation
  };
  for (const std::string& in : badUtf8) {
    SCOPED_TRACE(testing::PrintToString(in));
    std::u16string out = u"untouched";
    EXPECT_FALSE(Utf8ToUtf16(in, &out));
    EXPECT_EQ(out, u"untouched");
  }
  const std::u16string badUtf16[] = {
      std::u16string(1, char16_t{0xD800}),                  // high surrogate at the end
      std::u16string(u"a") + char16_t{0xD83D} + u"b",       // high, then no low
      std::u16string(u"a") + char16_t{0xDE00},              // low with no high
      std::u16string(1, char16_t{0xDC00}) + char16_t{0xD800},  // the pair reversed
  };
  for (const std::u16string& in : badUtf16) {
    std::string out = "untouched";
    EXPECT_FALSE(Utf16ToUtf8(in, &out));
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace tremmox
