#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/tests/test_descriptors.h"

namespace tremmox::hid {
namespace {

using Bytes = std::vector<uint8_t>;

DescriptorError Parse(const Bytes& bytes, ReportCaps* caps) {
  return ParseReportDescriptor(bytes.data(), bytes.size(), caps);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A top-level vendor collection around `body`.
Bytes InCollection(const Bytes& body) {
  return Concat({{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}, body, {0xC0}});
}

struct GoodCase {
  const char* name;
  Bytes descriptor;
  uint16_t usage_page;
  uint16_t usage;
  uint16_t input;
  uint16_t output;
  uint16_t feature;
  bool numbered;
};

class ParsesDescriptor : public testing::TestWithParam<GoodCase> {};

TEST_P(ParsesDescriptor, GivesTheLengthsOfTheLargestReports) {
  const GoodCase& c = GetParam();
  ReportCaps caps;
  ASSERT_EQ(Parse(c.descriptor, &caps), DescriptorError::kNone)
      << DescriptorErrorName(Parse(c.descriptor, &caps));
  EXPECT_EQ(caps.usage_page, c.usage_page);
  EXPECT_EQ(caps.usage, c.usage);
  EXPECT_EQ(caps.input_length, c.input);
  EXPECT_EQ(caps.output_length, c.output);
  EXPECT_EQ(caps.feature_length, c.feature);
  EXPECT_EQ(caps.numbered, c.numbered);
}

// Lengths count the report identifier byte: 1 + the bytes of the largest
// report of each kind, 0 for a kind the device has no report of.
INSTANTIATE_TEST_SUITE_P(
    Devices, ParsesDescriptor,
    testing::Values(
        // Keyboard: 8-byte input, 1-byte LED output.
        GoodCase{"BootKeyboard", testdesc::kBootKeyboard, 0x01, 0x06, 9, 2, 0, false},
        // Mouse: 3 buttons + padding, X and Y.
        GoodCase{"BootMouse", testdesc::kBootMouse, 0x01, 0x02, 4, 0, 0, false},
        // Gamepad: axes, hat, 12 buttons, vendor byte; 7-byte rumble output.
        GoodCase{"Gamepad", testdesc::kGamepad, 0x01, 0x04, 9, 8, 0, false},
        // Keyboard with consumer and system controls under report ids 1..3:
        // the largest input (id 1, 8 bytes) wins over ids 2 and 3.
        GoodCase{"NumberedKeyboard", testdesc::kNumberedKeyboard, 0x01, 0x06, 9, 2, 0, true},
        GoodCase{"Seat9", testdesc::kSeatOutput9Feature9, 0xFF00, 0x01, 9, 9, 9, false},
        GoodCase{"Seat8", testdesc::kSeatOutput8Feature8, 0xFF00, 0x01, 8, 8, 8, false},
        GoodCase{"Seat10", testdesc::kSeatOutput10Feature64, 0xFF00, 0x01, 64, 10, 64, false},
        // Two output reports (ids 1 and 2, 8 and 9 bytes) and two feature
        // reports (ids 3 and 4, 63 and 7 bytes).
        GoodCase{"SeatNumbered", testdesc::kSeatNumbered, 0xFF00, 0x01, 0, 10, 64, true},
        // 65 one-bit fields make 9 bytes, rounded up.
        GoodCase{"SeatBits", testdesc::kSeatOutputInBits, 0xFF00, 0x01, 0, 10, 0, false},
        // Push saves the count of 8, the feature uses 63, pop brings 8 back.
        GoodCase{"SeatPushPop", testdesc::kSeatPushPop, 0xFF00, 0x01, 0, 9, 64, false},
        // A four-byte usage carries its own page (consumer control).
        GoodCase{"ExtendedUsage",
                 Bytes{0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0x75, 0x10, 0x95, 0x01, 0x81,
                       0x00, 0xC0},
                 0x0C, 0x01, 3, 0, 0, false},
        // A complete long item carries nothing and is stepped over.
        GoodCase{"LongItemSkipped",
                 InCollection({0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x08, 0x91, 0x02}),
                 0xFF00, 0x01, 0, 9, 0, false}),
    [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(ReportDescriptor, LargestReportThatFitsSixteenBitsIsAcceptedAndOneByteMoreIsNot) {
  // 5 x 12288 bytes + 4094 bytes = 65534 bytes: with the id byte, 65535.
  const Bytes big = {0x75, 0x08, 0x96, 0x00, 0x30, 0x91, 0x02};
  const Bytes rest = {0x96, 0xFE, 0x0F, 0x91, 0x02};
  ReportCaps caps;
  ASSERT_EQ(Parse(InCollection(Concat({Repeat(big, 5), rest})), &caps), DescriptorError::kNone);
  EXPECT_EQ(caps.output_length, 0xFFFF);
  const Bytes one_more = {0x95, 0x01, 0x91, 0x02};
  EXPECT_EQ(Parse(InCollection(Concat({Repeat(big, 5), rest, one_more})), &caps),
            DescriptorError::kReportTooLong);
}

TEST(ReportDescriptor, ReportsOfDifferentKindsAndIdsDoNotAddUp) {
  // 40 bytes of input and 40 of feature under id 1, 40 of output under id 2:
  // each kind is 41, not the sum.
  const Bytes forty = {0x75, 0x08, 0x95, 0x28};
  ReportCaps caps;
  ASSERT_EQ(Parse(InCollection(Concat({{0x85, 0x01}, forty, {0x81, 0x02, 0xB1, 0x02, 0x85, 0x02},
                                       forty, {0x91, 0x02}})),
                  &caps),
            DescriptorError::kNone);
  EXPECT_EQ(caps.input_length, 41);
  EXPECT_EQ(caps.output_length, 41);
  EXPECT_EQ(caps.feature_length, 41);
}

TEST(ReportDescriptor, CollectionsNestUpToTheLimit) {
  ReportCaps caps;
  const Bytes open = {0xA1, 0x02};
  const Bytes close = {0xC0};
  EXPECT_EQ(Parse(Concat({Repeat(open, kMaxCollectionDepth), Repeat(close, kMaxCollectionDepth)}),
                  &caps),
            DescriptorError::kNone);
  EXPECT_EQ(Parse(Concat({Repeat(open, kMaxCollectionDepth + 1),
                          Repeat(close, kMaxCollectionDepth + 1)}),
                  &caps),
            DescriptorError::kCollectionTooDeep);
}

struct BadCase {
  const char* name;
  Bytes descriptor;
  DescriptorError error;
};

class RefusesDescriptor : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesDescriptor, WithItsReasonAndLeavesTheOutputAlone) {
  const BadCase& c = GetParam();
  ReportCaps caps;
  caps.output_length = 1234;
  EXPECT_EQ(Parse(c.descriptor, &caps), c.error) << DescriptorErrorName(Parse(c.descriptor, &caps));
  EXPECT_EQ(caps.output_length, 1234);
}

const Bytes kPush = {0xA4};
const Bytes kPop = {0xB4};

INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusesDescriptor,
    testing::Values(
        BadCase{"Empty", {}, DescriptorError::kEmpty},
        BadCase{"TooLong", Bytes(kMaxDescriptorBytes + 1, 0xB4), DescriptorError::kTooLong},
        // Short items whose data runs past the end: 1, 2 and 4 data bytes.
        BadCase{"TruncatedByte", {0x05}, DescriptorError::kTruncatedItem},
        BadCase{"TruncatedWord", {0xA1, 0x01, 0xC0, 0x06, 0x00}, DescriptorError::kTruncatedItem},
        BadCase{"TruncatedDword", {0xA1, 0x01, 0xC0, 0x27, 0xFF, 0xFF, 0xFF},
                DescriptorError::kTruncatedItem},
        // Long items: prefix alone, prefix and size, data shorter than announced.
        BadCase{"LongPrefixOnly", {0xA1, 0x01, 0xC0, 0xFE}, DescriptorError::kTruncatedItem},
        BadCase{"LongNoTag", {0xA1, 0x01, 0xC0, 0xFE, 0x02}, DescriptorError::kTruncatedItem},
        BadCase{"LongShortData", {0xA1, 0x01, 0xC0, 0xFE, 0xFF, 0x10, 0x01, 0x02},
                DescriptorError::kTruncatedItem},
        BadCase{"ReportSize257", InCollection({0x76, 0x01, 0x01}), DescriptorError::kBadReportSize},
        BadCase{"ReportSizeHuge", InCollection({0x77, 0xFF, 0xFF, 0xFF, 0xFF}),
                DescriptorError::kBadReportSize},
        BadCase{"ReportCount12289", InCollection({0x96, 0x01, 0x30}),
                DescriptorError::kBadReportCount},
        BadCase{"ReportId0", InCollection({0x85, 0x00}), DescriptorError::kBadReportId},
        BadCase{"ReportId256", InCollection({0x86, 0x00, 0x01}), DescriptorError::kBadReportId},
        // One item of the largest size and count: 384 KiB in one report.
        BadCase{"HugeItem", InCollection({0x76, 0x00, 0x01, 0x96, 0x00, 0x30, 0x81, 0x02}),
                DescriptorError::kReportTooLong},
        // Small items that add up past 16 bits.
        BadCase{"ManyItems",
                InCollection(Concat({{0x75, 0x08, 0x96, 0x00, 0x10}, Repeat({0xB1, 0x02}, 16)})),
                DescriptorError::kReportTooLong},
        BadCase{"EndWithoutCollection", {0xC0}, DescriptorError::kCollectionUnderflow},
        BadCase{"EndTwice", {0xA1, 0x01, 0xC0, 0xC0}, DescriptorError::kCollectionUnderflow},
        BadCase{"Unclosed", {0xA1, 0x01, 0xA1, 0x02, 0xC0}, DescriptorError::kUnclosedCollection},
        BadCase{"NoCollection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                DescriptorError::kNoCollection},
        BadCase{"PushTooDeep", InCollection(Repeat(kPush, kMaxGlobalStackDepth + 1)),
                DescriptorError::kPushTooDeep},
        BadCase{"PopWithoutPush", InCollection(kPop), DescriptorError::kPopEmpty},
        BadCase{"PopMoreThanPushed", InCollection(Concat({kPush, kPop, kPop})),
                DescriptorError::kPopEmpty},
        BadCase{"UndefinedGlobal", InCollection({0xC5, 0x00}),
                DescriptorError::kUnknownGlobalItem}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ReportDescriptor, BalancedPushesUpToTheLimitAreAccepted) {
  ReportCaps caps;
  EXPECT_EQ(Parse(InCollection(Concat({Repeat(kPush, kMaxGlobalStackDepth),
                                       Repeat(kPop, kMaxGlobalStackDepth)})),
                  &caps),
            DescriptorError::kNone);
}

TEST(ReportDescriptor, EveryTruncationOfARealDescriptorIsRefusedOrParsedWithinItsBytes) {
  // Cutting the gamepad's descriptor anywhere must never read past the cut;
  // run under AddressSanitizer, a heap copy of exactly that size shows it.
  for (size_t cut = 0; cut < testdesc::kGamepad.size(); ++cut) {
    const std::vector<uint8_t> part(testdesc::kGamepad.begin(),
                                    testdesc::kGamepad.begin() + static_cast<long>(cut));
    ReportCaps caps;
    EXPECT_NE(Parse(part, &caps), DescriptorError::kNone) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace tremmox::hid
