/*
 * Checks Utf16PathToUtf8 on a buffer of kPathBufferSize bytes: conversion of 1- to 4-byte
 * characters, refusal of unpaired surrogates, and the exact point where a path no longer fits with
 * its terminator.
 */
#include "effectfile/utf16_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tremmox::effectfile {
namespace {

std::string Convert(const std::u16string& path, bool* ok) {
  char out[kPathBufferSize];
  // Filling with 'X' makes a leftover unterminated buffer visible. Every result read back must
  // therefore come from a zero the function wrote.
  std::fill(std::begin(out), std::end(out), 'X');
  *ok = Utf16PathToUtf8(path.c_str(), out, sizeof out);
  return out;
}

TEST(Utf16Path, ConvertsEveryPlaneToUtf8) {
  bool ok = false;
  EXPECT_EQ(Convert(u"/tmp/a.xml", &ok), "/tmp/a.xml");
  EXPECT_TRUE(ok);
  // é (2 bytes), € (3 bytes), U+1F600 as a surrogate pair (4 bytes).
  EXPECT_EQ(Convert(u"/t/\u00e9\u20ac\U0001F600.xml", &ok),
            "/t/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.xml");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Convert(u"", &ok), "");
  EXPECT_TRUE(ok);
}

TEST(Utf16Path, RefusesUnpairedSurrogates) {
  for (const std::u16string& path :
       {std::u16string(u"/a") + char16_t{0xD800}, std::u16string(u"/a") + char16_t{0xD83D} + u"b",
        std::u16string(u"/a") + char16_t{0xDE00} + u"b",
        std::u16string(1, char16_t{0xDC00}) + char16_t{0xD800}}) {
    bool ok = true;
    EXPECT_EQ(Convert(path, &ok), "");
    EXPECT_FALSE(ok);
  }
}

TEST(Utf16Path, FitsExactly1040BytesWithTheTerminator) {
  bool ok = false;
  // 1039 bytes plus the terminator fill all 1040 bytes, and one more character fails.
  EXPECT_EQ(Convert(std::u16string(1039, u'a'), &ok).size(), 1039u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Convert(std::u16string(1040, u'a'), &ok), "");
  EXPECT_FALSE(ok);
  // A 3-byte character that would end exactly at the terminator's place.
  EXPECT_EQ(Convert(std::u16string(1036, u'a') + u"\u20ac", &ok).size(), 1039u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Convert(std::u16string(1037, u'a') + u"\u20ac", &ok), "");
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace tremmox::effectfile
