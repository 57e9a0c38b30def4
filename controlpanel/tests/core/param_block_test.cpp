/*
 * Tests the parameter block code without a device. MakeAnswer splits a block into the header
 * report and data reports a seat would send, and Feed pushes them through a BlockReader until it
 * stops asking for data. The cases then check which final state each kind of header leads to.
 * Further tests check how BuildParamBlock changes the status and FFB bytes for the test command,
 * and that ApplyParamBlock reads both layouts back while keeping the long-only fields of the
 * earlier record when the short layout is read.
 */
#include "controlpanel/core/param_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {
namespace {

// A seat's answer: the header report (L bytes) and the data reports.
struct Answer {
  std::vector<uint8_t> header;
  // Each data report is L bytes long: byte 0 stays zero and bytes 1..L-1 carry block bytes.
  std::vector<std::vector<uint8_t>> data;
};

Answer MakeAnswer(const std::vector<uint8_t>& block, size_t feature_length, bool short_form,
                  uint16_t announced, uint16_t crc, uint8_t marker = kMarkerSeat) {
  Answer a;
  a.header.assign(feature_length, 0);
  BuildHeader(short_form, marker, cmdRead, announced, crc, a.header.data());
  // A report carries p = L-1 block bytes. A 24-byte block therefore takes 3 reports at L=9 and 1
  // report at L=64, and a 14-byte block takes 2 reports at L=8. The last report is zero-padded.
  const size_t p = feature_length - 1;
  for (size_t at = 0; at < block.size(); at += p) {
    std::vector<uint8_t> report(feature_length, 0);
    // Bounded by both p and the block end, so the final partial report keeps its trailing zeros.
    for (size_t i = 0; i < p && at + i < block.size(); ++i) report[1 + i] = block[at + i];
    a.data.push_back(report);
  }
  return a;
}

uint16_t Crc(const std::vector<uint8_t>& block) {
  // Every block passed here has bytes, so the boolean result is not checked.
  uint16_t crc = 0;
  CalcCrc16(block.data(), 0, block.size(), &crc);
  return crc;
}

BlockReader::State Feed(BlockReader& reader, const Answer& a) {
  reader.TakeHeader(a.header);
  for (const auto& report : a.data) {
    // Stops as soon as the reader leaves kNeedData. A header it rejects outright therefore
    // consumes no data reports, and the state returned is the one the reader settled on.
    if (reader.state() != BlockReader::State::kNeedData) break;
    // true marks each data report as read successfully.
    reader.TakeData(report, true);
  }
  return reader.state();
}

TEST(PanelBlockReader, AnswersOfTheSeat) {
  std::vector<uint8_t> block(24);
  // i*7+1 gives 24 distinct non-zero bytes, so a misplaced byte changes both the CRC and the
  // comparison after a completed read.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint16_t good = Crc(block);
  struct Case {
    const char* name;
    size_t length;
    bool short_form;
    uint16_t announced;
    uint16_t crc;
    uint8_t marker;
    BlockReader::State expected;
  };
  const Case cases[] = {
      {"long L=9", 9, false, 24, good, kMarkerSeat, BlockReader::State::kDone},
      {"long L=64", 64, false, 24, good, kMarkerSeat, BlockReader::State::kDone},
      {"wrong marker", 9, false, 24, good, 0xA5, BlockReader::State::kWrongMarker},
      {"wrong crc", 9, false, 24, static_cast<uint16_t>(good ^ 1), kMarkerSeat,
       BlockReader::State::kCrcError},
      {"length 0", 9, false, 0, good, kMarkerSeat, BlockReader::State::kEmpty},
      {"longer than the buffer", 9, false, 127, good, kMarkerSeat, BlockReader::State::kTooLong},
      {"short form, 200 in one byte", 8, true, 200, good, kMarkerSeat,
       BlockReader::State::kTooLong},
      // Any length but the layout's is refused: a short one would leave the
      // rest of the record zero, to be stored by the next save.
      {"one byte announced", 9, false, 1, good, kMarkerSeat, BlockReader::State::kWrongLength},
      {"long layout announcing 14", 9, false, 14, good, kMarkerSeat,
       BlockReader::State::kWrongLength},
      {"short form announcing 24", 8, true, 24, good, kMarkerSeat,
       BlockReader::State::kWrongLength},
      {"short form announcing the whole buffer", 8, true, 126, good, kMarkerSeat,
       BlockReader::State::kWrongLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader gets the same layout and L as the answer, so within a case only the announced
    // length, CRC and marker differ from a good answer.
    BlockReader reader(c.short_form, c.length);
    EXPECT_EQ(Feed(reader, MakeAnswer(block, c.length, c.short_form, c.announced, c.crc, c.marker)),
              c.expected);
    if (c.expected == BlockReader::State::kDone) {
      // Only a completed read is compared: its first 24 bytes must equal the block that was sent.
      EXPECT_TRUE(std::equal(block.begin(), block.end(), reader.block().begin()));
    }
  }
}

TEST(PanelBlockReader, AFailedDataReadEndsTheReading) {
  std::vector<uint8_t> block(14, 0);  // all-zero data: a failed read still matches the CRC
  BlockReader reader(true, 8);
  Answer a = MakeAnswer(block, 8, true, 14, Crc(block));
  // A short-layout header at L=8 announcing 14 bytes asks for two data reports.
  ASSERT_EQ(reader.TakeHeader(a.header), BlockReader::State::kNeedData);
  // A failed first data report ends the reading at kReportFailed, though the zero bytes would pass
  // the CRC, and leaves no data reports to take.
  EXPECT_EQ(reader.TakeData(a.data[0], false), BlockReader::State::kReportFailed);
  EXPECT_EQ(reader.DataReportsLeft(), 0u);
}

TEST(PanelParamBlock, TestVariantClearsBitsZeroAndTwoAndMarksByteThree) {
  ParamValues v;
  // Status_ bits 0, 1, 2 and 7 are set, which the save block holds as 0x87 in byte 2. The test
  // block drops bits 0 and 2 to give 0x82 and puts 0x88 in byte 3 in place of ATT_FFB.
  v.Status_ = {true, true, true, false, false, false, false, true};
  v.ATT_FFB = 0x33;
  Block block{};
  // BuildParamBlock returns the byte count of the layout it built.
  ASSERT_EQ(BuildParamBlock(v, false, cmdSave, &block), kLongBlockBytes);
  EXPECT_EQ(block[2], 0x87);
  EXPECT_EQ(block[3], 0x33);
  ASSERT_EQ(BuildParamBlock(v, false, cmdTest, &block), kLongBlockBytes);
  EXPECT_EQ(block[2], 0x82);
  EXPECT_EQ(block[3], 0x88);
  ASSERT_EQ(BuildParamBlock(v, true, cmdTest, &block), kShortBlockBytes);
  EXPECT_EQ(block[2], 0x82);
  // In the short test block, bytes 0 and 1 are left zero.
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0);
}

TEST(PanelParamBlock, LayoutsRoundTripAndTheShortOneKeepsLongOnlyFields) {
  ParamValues v;
  // Bits 0 and 5 come back packed as the Status byte 0x21.
  v.Status_[0] = v.Status_[5] = true;
  v.ATT = 200;
  v.ATT_FFB = 17;
  v.Threshold = 3;
  v.Shelf = 4;
  for (size_t i = 0; i < 8; ++i) v.M[i] = static_cast<uint16_t>(10 + i);
  v.Mode = 5;
  v.MassageN = 6;
  v.MassageCount = 7;
  v.Delay1 = 8;
  v.Delay2 = 9;
  v.MassageTime = 0x1234;
  v.StressTestTime = 0xBEEF;
  for (bool short_layout : {false, true}) {
    Block block{};
    BuildParamBlock(v, short_layout, cmdSave, &block);
    ParamValues before;  // the record before the read
    before.ATT_FFB = 99;
    before.Mode = 98;
    before.StressTestTime = 97;
    // ApplyParamBlock starts from `before`. The short layout must leave ATT_FFB, Mode and
    // StressTestTime at 99, 98 and 97, while the long layout overwrites them from the block.
    const ParamValues read = ApplyParamBlock(before, short_layout, block);
    EXPECT_EQ(read.Status, 0x21);
    EXPECT_EQ(read.ATT, 200);
    EXPECT_EQ(read.M, v.M);
    if (short_layout) {
      EXPECT_EQ(read.ATT_FFB, 99);
      EXPECT_EQ(read.Mode, 98);
      EXPECT_EQ(read.StressTestTime, 97);
    } else {
      EXPECT_EQ(read.ATT_FFB, 17);
      EXPECT_EQ(read.MassageTime, 0x1234);
      EXPECT_EQ(read.StressTestTime, 0xBEEF);
    }
  }
}

}  // namespace
}  // namespace tremmox::panel
