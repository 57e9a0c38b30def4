/*
 * Turns the record into parameter blocks and back, and frames them in feature-report headers in
 * the short layout (14-byte block, 8-byte header) or the long one (24-byte block, 9-byte header).
 * BuildParamBlock and ApplyParamBlock use the same byte positions, so a field moved in one must
 * move in the other. BlockReader takes one header with TakeHeader, then one report per TakeData
 * call while the state is kNeedData; every other state is final.
 */
#include "controlpanel/core/param_block.h"

#include <algorithm>

#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {

bool FeatureLengthUsable(size_t feature_length, bool short_form) {
  return feature_length >= MinFeatureLength(short_form) && feature_length <= kBlockBufferBytes;
}

void BuildHeader(bool short_form, uint8_t marker, uint8_t command, uint16_t length, uint16_t crc,
                 uint8_t* report) {
  report[0] = 0x00;
  report[1] = marker;
  report[2] = command;
  // The short form has a one-byte length, so offset and CRC sit one byte earlier; a length above
  // 255 loses its high byte.
  if (short_form) {
    report[3] = static_cast<uint8_t>(length);
    report[4] = 0;  // offset
    report[5] = 0;
    report[6] = static_cast<uint8_t>(crc);
    report[7] = static_cast<uint8_t>(crc >> 8);
  } else {
    report[3] = static_cast<uint8_t>(length);
    report[4] = static_cast<uint8_t>(length >> 8);
    report[5] = 0;  // offset
    report[6] = 0;
    report[7] = static_cast<uint8_t>(crc);
    report[8] = static_cast<uint8_t>(crc >> 8);
  }
}

size_t BuildParamBlock(const ParamValues& v, bool short_layout, uint8_t command, Block* block) {
  block->fill(0);
  Block& b = *block;
  uint8_t status = 0;
  for (unsigned n = 0; n < 8; ++n)
    if (v.Status_[n]) SetBit(status, n);
  if (command == cmdTest) {
    ClearBit(status, 0);
    ClearBit(status, 2);
  }
  // Bytes 0 and 1 stay zero; WriteBlock computes the CRC over the whole block, these two zeros
  // included.
  b[2] = status;
  auto low = [](uint16_t value) { return static_cast<uint8_t>(value); };
  if (short_layout) {
    b[3] = low(v.ATT);
    b[4] = low(v.Threshold);
    b[5] = low(v.Shelf);
    for (size_t i = 0; i < 8; ++i) b[6 + i] = low(v.M[i]);
    return kShortBlockBytes;
  }
  b[3] = command == cmdSave ? low(v.ATT_FFB) : 0x88;
  b[4] = low(v.ATT);
  b[5] = low(v.Threshold);
  b[6] = low(v.Shelf);
  for (size_t i = 0; i < 8; ++i) b[7 + i] = low(v.M[i]);
  b[15] = low(v.Mode);
  b[16] = low(v.MassageN);
  b[17] = low(v.MassageCount);
  b[18] = low(v.Delay1);
  b[19] = low(v.Delay2);
  b[20] = low(v.MassageTime);
  // 16-bit fields are little-endian: MassageTime 300 (0x012C) is stored as 2C 01.
  b[21] = static_cast<uint8_t>(v.MassageTime >> 8);
  b[22] = low(v.StressTestTime);
  b[23] = static_cast<uint8_t>(v.StressTestTime >> 8);
  return kLongBlockBytes;
}

ParamValues ApplyParamBlock(const ParamValues& values, bool short_layout, const Block& b) {
  ParamValues v = values;
  // Status_ is the same status byte split into bits: 0x05 sets Status_0 and Status_2.
  v.CRC = static_cast<uint16_t>(b[0] | (b[1] << 8));
  v.Status = b[2];
  for (unsigned n = 0; n < 8; ++n) v.Status_[n] = IsBitSet(b[2], n);
  if (short_layout) {
    v.ATT = b[3];
    v.Threshold = b[4];
    v.Shelf = b[5];
    for (size_t i = 0; i < 8; ++i) v.M[i] = b[6 + i];
    // The short layout stops here, so ATT_FFB, Mode, the massage fields and StressTestTime keep
    // their values from `values`.
    return v;
  }
  v.ATT_FFB = b[3];
  v.ATT = b[4];
  v.Threshold = b[5];
  v.Shelf = b[6];
  for (size_t i = 0; i < 8; ++i) v.M[i] = b[7 + i];
  v.Mode = b[15];
  v.MassageN = b[16];
  v.MassageCount = b[17];
  v.Delay1 = b[18];
  v.Delay2 = b[19];
  v.MassageTime = static_cast<uint16_t>(b[20] | (b[21] << 8));
  v.StressTestTime = static_cast<uint16_t>(b[22] | (b[23] << 8));
  return v;
}

BlockReader::BlockReader(bool short_form, size_t feature_length)
    : short_form_(short_form), payload_(feature_length - 1) {}

BlockReader::State BlockReader::TakeHeader(std::span<const uint8_t> r) {
  // A call in the wrong state, or with a report shorter than L, changes nothing.
  if (state_ != State::kNeedHeader || r.size() < payload_ + 1) return state_;
  if (r[1] != kMarkerSeat) return state_ = State::kWrongMarker;
  if (short_form_) {
    length_ = r[3];
    header_crc_ = static_cast<uint16_t>(r[6] | (r[7] << 8));
  } else {
    length_ = static_cast<uint16_t>(r[3] | (r[4] << 8));
    header_crc_ = static_cast<uint16_t>(r[7] | (r[8] << 8));
  }
  // The checks run in order, so a length of 200 gives kTooLong, not kWrongLength.
  if (length_ == 0) return state_ = State::kEmpty;
  // The block buffer holds 126 bytes: a longer block is refused, not cut.
  if (length_ > kBlockBufferBytes) return state_ = State::kTooLong;
  if (length_ != LayoutBlockBytes(short_form_)) return state_ = State::kWrongLength;
  // The length divided by the payload, rounded up and capped at 16: 24 bytes with L = 9 (payload
  // 8) need 3 reports, with L = 65 one.
  reports_left_ = std::min((length_ + payload_ - 1) / payload_, kMaxDataReports);
  return state_ = State::kNeedData;
}

BlockReader::State BlockReader::TakeData(std::span<const uint8_t> r, bool read_ok) {
  if (state_ != State::kNeedData || r.size() < payload_ + 1) return state_;
  // Bytes past the block buffer (the last report of a block that does not
  // fill whole reports) are dropped.
  const size_t room = kBlockBufferBytes - std::min(filled_, kBlockBufferBytes);
  const size_t take = std::min(payload_, room);
  // A failed read copies nothing but still advances filled_ and ends the reading.
  if (read_ok) std::copy_n(r.begin() + 1, take, block_.begin() + static_cast<ptrdiff_t>(filled_));
  filled_ += take;
  --reports_left_;
  if (!read_ok || reports_left_ == 0) Finish(read_ok);
  return state_;
}

void BlockReader::Finish(bool last_ok) {
  reports_left_ = 0;
  uint16_t crc = 0;
  // The CRC covers only the announced length, so unused bytes of the last report do not count; a
  // mismatch yields kCrcError even when the last read failed.
  CalcCrc16(block_.data(), 0, length_, &crc);
  if (crc != header_crc_)
    state_ = State::kCrcError;
  else
    state_ = last_ok ? State::kDone : State::kReportFailed;
}

}  // namespace tremmox::panel
