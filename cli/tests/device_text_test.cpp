#include "cli/device_text.h"

#include <gtest/gtest.h>

namespace tremmox::tools {
namespace {

TEST(DeviceText, IsPrintedWithControlsEscaped) {
  struct Case {
    std::string in;
    std::string out;
  };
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
  for (const Case& c : cases) EXPECT_EQ(EscapeDeviceText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tremmox::tools
