/*
 * Plays the seat's side of the parameter-block exchange as a small state machine. SetFeature
 * routes each report to ParseCommand, or to TakeData while a block write is open. TakeData
 * collects data reports until the rounded-up length has arrived, then FinishWrite checks the CRC
 * and stores or sets aside the block. A read request makes QueueRead refill the answer queue,
 * which GetFeature drains one report at a time.
 */
#include "seatsim/daemon/param_device.h"

#include <algorithm>

#include "seatsim/daemon/crc16.h"

namespace tremmox::seatsim {

namespace {

// Markers sit in byte 1 and commands in byte 2 of a header; kWrongMarker replaces the seat's
// marker under the wrong-marker fault.
constexpr uint8_t kMarkerFromHost = 0xA5;
constexpr uint8_t kMarkerFromSeat = 0x5A;
constexpr uint8_t kWrongMarker = 0x55;
constexpr uint8_t kCmdRead = 0xC5;
constexpr uint8_t kCmdSave = 0x87;
constexpr uint8_t kCmdTest = 0x88;
constexpr uint8_t kCmdRestart = 0x00;
constexpr uint8_t kCmdDefault = 0x01;

}  // namespace

// The two leading zeros are placeholders that SealBlock fills with the CRC.
std::vector<uint8_t> FactoryBlock(bool short_layout) {
  std::vector<uint8_t> b;
  if (short_layout) {
    // CRC, status (sound mode), ATT, Threshold, Shelf, M1..M8.
    b = {0, 0, 0x01, 0x40, 0x10, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  } else {
    // CRC, status, ATT_FFB, ATT, Threshold, Shelf, M1..M8, Mode, MassageN,
    // MassageCount, Delay1, Delay2, MassageTime (600), StressTestTime (60).
    b = {0,    0,    0x01, 0x40, 0x40, 0x10, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x03, 0x0A, 0x14, 0x58, 0x02, 0x3C, 0x00};
  }
  SealBlock(&b);
  return b;
}

void SealBlock(std::vector<uint8_t>* block) {
  if (block->size() < 2) return;
  (*block)[0] = (*block)[1] = 0;
  const uint16_t crc = Crc16Modbus(*block);
  (*block)[0] = static_cast<uint8_t>(crc);
  (*block)[1] = static_cast<uint8_t>(crc >> 8);
}

// Byte 0 is the report id, so the payload is one byte shorter; a length of 0 gives payload 0.
ParamDevice::ParamDevice(bool short_form, uint16_t feature_length, std::vector<uint8_t> block)
    : short_form_(short_form),
      length_(feature_length),
      payload_(feature_length > 0 ? feature_length - 1u : 0u),
      block_(std::move(block)) {}

// Leaves block_ and test_block_ as they are.
void ParamDevice::Reset() {
  answers_.clear();
  writing_ = false;
  write_data_.clear();
}

ParamDevice::Event ParamDevice::SetFeature(std::span<const uint8_t> report, int64_t now_ms,
                                           const AnswerFaults& faults) {
  if (report.size() != length_ || length_ < 2) return Event::kIgnored;
  // Checked before last_report_ms_ moves on: e.g. previous report at 1000 and this one at 1600 is
  // a gap of 600 > 500, so the write is dropped and this report is parsed as a command.
  if (writing_ && now_ms - last_report_ms_ > kWriteGapMs) {
    writing_ = false;  // the host gave up mid-write
    write_data_.clear();
  }
  last_report_ms_ = now_ms;
  if (writing_) return TakeData(report, now_ms);
  return ParseCommand(report, now_ms, faults);
}

ParamDevice::Event ParamDevice::ParseCommand(std::span<const uint8_t> r, int64_t now_ms,
                                             const AnswerFaults& faults) {
  // Byte 0, the report id, is not checked.
  if (r.size() < 3 || r[1] != kMarkerFromHost) return Event::kIgnored;
  const uint8_t command = r[2];
  if (command == kCmdRestart) return Event::kRestart;
  if (command == kCmdDefault) {
    block_ = FactoryBlock(short_form_);
    return Event::kDefault;
  }
  // The header fields; bytes past the report read as 0.
  auto at = [&](size_t i) -> uint8_t { return i < r.size() ? r[i] : 0; };
  if (command == kCmdRead) {
    // The read offset is bytes 4 and 5, low first, in both forms; byte 3 is not read.
    QueueRead(static_cast<uint16_t>(at(4) | at(5) << 8), faults);
    return Event::kReadAnswered;
  }
  // Commands with bit 7 set always open a write, even unknown ones, which are refused but still
  // have their data reports swallowed.
  if ((command & 0x80) == 0) return Event::kIgnored;

  answers_.clear();
  writing_ = true;
  write_command_ = command;
  if (short_form_) {
    write_length_ = at(3);
    write_offset_ = static_cast<uint16_t>(at(4) | at(5) << 8);
    write_crc_ = static_cast<uint16_t>(at(6) | at(7) << 8);
  } else {
    write_length_ = static_cast<uint16_t>(at(3) | at(4) << 8);
    write_offset_ = static_cast<uint16_t>(at(5) | at(6) << 8);
    write_crc_ = static_cast<uint16_t>(at(7) | at(8) << 8);
  }
  // Data reports carry the length rounded up to whole reports.
  const size_t reports = payload_ == 0 ? 0 : (write_length_ + payload_ - 1) / payload_;
  write_expected_ = reports * payload_;
  write_data_.clear();
  write_refused_ = write_length_ == 0 || write_length_ > kMaxBlockBytes ||
                   (command != kCmdSave && command != kCmdTest);
  last_report_ms_ = now_ms;
  // With payload 0 no data report can follow, so the write closes at once.
  if (write_expected_ == 0) writing_ = false;
  return write_refused_ ? Event::kRefused : Event::kNone;
}

ParamDevice::Event ParamDevice::TakeData(std::span<const uint8_t> r, int64_t now_ms) {
  // Takes everything after the report id, including the zero padding of the last report;
  // FinishWrite trims it.
  if (!write_refused_) write_data_.insert(write_data_.end(), r.begin() + 1, r.end());
  // Clamped so the count cannot wrap below zero.
  write_expected_ -= std::min(write_expected_, payload_);
  if (write_expected_ > 0) return Event::kNone;
  writing_ = false;
  if (write_refused_) return Event::kNone;
  return FinishWrite();
}

ParamDevice::Event ParamDevice::FinishWrite() {
  write_data_.resize(write_length_);
  if (Crc16Modbus(write_data_) != write_crc_) return Event::kCrcError;
  if (write_command_ == kCmdTest) {
    test_block_ = write_data_;
    return Event::kTested;
  }
  // Save: the block's bytes land at the offset; what lies past the stored
  // block's layout is not kept.
  for (size_t i = 0; i < write_data_.size(); ++i) {
    // Bytes landing past the stored block are dropped, and the reseal after the loop overwrites
    // bytes 0 and 1, so a written CRC field never survives.
    const size_t at = size_t{write_offset_} + i;
    if (at < block_.size()) block_[at] = write_data_[i];
  }
  SealBlock(&block_);
  return Event::kSaved;
}

void ParamDevice::QueueRead(uint16_t offset, const AnswerFaults& faults) {
  answers_.clear();
  writing_ = false;
  std::vector<uint8_t> data;
  // An offset at or past the end gives no data: a header announcing length 0 and no data reports.
  if (offset < block_.size()) data.assign(block_.begin() + offset, block_.end());
  // Zero bytes pad the data to 200; the CRC and the data reports cover all of them.
  if (faults.oversize) data.resize(kOversizeLength, 0);
  if (faults.short_length && data.size() > 1) data.resize(1);
  const uint16_t length = static_cast<uint16_t>(data.size());
  uint16_t crc = Crc16Modbus(data);
  if (faults.wrong_crc) crc ^= 0x5555;

  // Byte 0 stays report id 0; put skips positions beyond a report too short to hold them.
  std::vector<uint8_t> header(length_, 0);
  auto put = [&](size_t i, uint8_t v) {
    if (i < header.size()) header[i] = v;
  };
  put(1, faults.wrong_marker ? kWrongMarker : kMarkerFromSeat);
  put(2, kCmdRead);
  if (short_form_) {
    put(3, static_cast<uint8_t>(length));
    put(4, static_cast<uint8_t>(offset));
    put(5, static_cast<uint8_t>(offset >> 8));
    put(6, static_cast<uint8_t>(crc));
    put(7, static_cast<uint8_t>(crc >> 8));
  } else {
    put(3, static_cast<uint8_t>(length));
    put(4, static_cast<uint8_t>(length >> 8));
    put(5, static_cast<uint8_t>(offset));
    put(6, static_cast<uint8_t>(offset >> 8));
    put(7, static_cast<uint8_t>(crc));
    put(8, static_cast<uint8_t>(crc >> 8));
  }
  answers_.push_back(std::move(header));
  // Data is cut into payload-sized pieces after byte 0, the last zero-padded: 24 bytes with
  // payload 7 give 4 data reports.
  for (size_t pos = 0; payload_ > 0 && pos < data.size(); pos += payload_) {
    std::vector<uint8_t> report(length_, 0);
    const size_t n = std::min(payload_, data.size() - pos);
    std::copy_n(data.begin() + static_cast<long>(pos), n, report.begin() + 1);
    answers_.push_back(std::move(report));
  }
}

std::vector<uint8_t> ParamDevice::GetFeature() {
  // With nothing queued, an all-zero report of the full length is returned.
  if (answers_.empty()) return std::vector<uint8_t>(length_, 0);
  std::vector<uint8_t> r = std::move(answers_.front());
  answers_.pop_front();
  return r;
}

}  // namespace tremmox::seatsim
