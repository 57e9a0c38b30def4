/*
 * Table tests of DecodeStringDescriptor. Each case gives the received bytes and the expected errno
 * and text; the text starts as "untouched" so that failing cases prove the output is left alone.
 */
#include "platform/hid/usb_strings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace tremmox::hid {
namespace {

struct Case {
  const char* name;
  std::vector<uint8_t> received;
  // Either 0 or an errno; `text` is compared only when this is 0.
  int error;
  std::u16string text;
};

class DecodesStringDescriptor : public testing::TestWithParam<Case> {};

TEST_P(DecodesStringDescriptor, OrRefusesIt) {
  const Case& c = GetParam();
  std::u16string text = u"untouched";
  EXPECT_EQ(DecodeStringDescriptor(c.received.data(), c.received.size(), &text), c.error);
  EXPECT_EQ(text, c.error == 0 ? c.text : u"untouched");
}

// In "Serial", bLength 10 minus the 2 header bytes leaves four code units, and 0x2C,0x04 read
// little-endian is U+042C. In "OddLength", bLength 5 would leave half a code unit.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, DecodesStringDescriptor,
    testing::Values(
        Case{"Serial", {10, 3, 'A', 0, 'B', 0, '1', 0, 0x2C, 0x04}, 0, u"AB1\u042C"},
        Case{"EmptyString", {2, 3}, 0, u""},
        // Bytes received past bLength are not part of the string.
        Case{"TrailingBytes", {4, 3, 'Z', 0, 'X', 0}, 0, u"Z"},
        Case{"WrongType", {4, 2, 'Z', 0}, EIO, u""},
        Case{"LengthPastReceived", {8, 3, 'Z', 0}, EIO, u""},
        Case{"OddLength", {5, 3, 'Z', 0, 0}, EIO, u""},
        Case{"LengthBelowHeader", {1, 3}, EIO, u""},
        Case{"OneByte", {4}, EIO, u""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tremmox::hid
