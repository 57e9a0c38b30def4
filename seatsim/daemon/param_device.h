// The seat's side of the parameter block protocol over feature reports.
//
// Reports are exactly `feature_length` bytes, report id 0 in byte 0; the
// payload is P = feature_length - 1 bytes. The seat understands, in the
// header form its firmware uses (short for 0x0222, long otherwise):
//   - read request 0x00 0xA5 0xC5 0x00 off_lo off_hi: the answer queue is
//     replaced by a header (marker 0x5A, command 0xC5, length, offset, CRC of
//     the bytes sent) and the data reports of the block from that offset;
//   - block write: header with marker 0xA5 and a command with bit 7 set
//     (0x87 save, 0x88 test, others refused), then ceil(length / P) data
//     reports. The block is taken when the CRC-16/MODBUS of its `length`
//     bytes equals the header's; a save replaces the stored block (and puts
//     its CRC into bytes 0 and 1), a test is kept aside;
//   - command frames 0x00 0xA5 0x00 (restart) and 0x00 0xA5 0x01 (defaults).
// A get-feature takes the next queued answer, or an all-zero report when
// none waits. While a block write waits for data reports every report is
// data, unless more than kWriteGapMs passed since the previous one: then the
// write is dropped as abandoned and the report is read afresh.
//
// Time is passed in by the caller (milliseconds, any monotonic origin). Not
// thread-safe: the simulator's loop owns it.
#ifndef TREMMOX_SEATSIM_DAEMON_PARAM_DEVICE_H
#define TREMMOX_SEATSIM_DAEMON_PARAM_DEVICE_H

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "tremmox/seat_ids.h"

namespace tremmox::seatsim {

constexpr uint16_t kShortBlockFirmware = TMSEAT_SHORT_LAYOUT_FIRMWARE;
constexpr size_t kLongBlockBytes = 24;
constexpr size_t kShortBlockBytes = 14;
// The longest block a write may carry: the panel's block buffer.
constexpr size_t kMaxBlockBytes = 126;
constexpr int64_t kWriteGapMs = 500;
// Length announced by a header under the oversize fault.
constexpr uint16_t kOversizeLength = 200;

// Factory parameter block for the layout, its CRC in bytes 0 and 1.
std::vector<uint8_t> FactoryBlock(bool short_layout);

// Puts the CRC of the block (computed with bytes 0 and 1 zero) into bytes 0
// and 1. Blocks shorter than 2 bytes are left alone.
void SealBlock(std::vector<uint8_t>* block);

// How the seat spoils its next read answer (faults).
struct AnswerFaults {
  bool wrong_marker = false;
  bool wrong_crc = false;
  bool oversize = false;
  bool short_length = false;  // the header announces 1 byte, the CRC covers it alone
};

class ParamDevice {
 public:
  enum class Event {
    kNone,
    kReadAnswered,  // a read request queued its answer
    kSaved,         // a save block was taken into the stored block
    kTested,        // a test block was taken
    kCrcError,      // a block write was dropped for its CRC
    kRefused,       // a block write header was refused (length 0 or > 126, unknown command)
    kRestart,       // restart command
    kDefault,       // restore-defaults command (the stored block is already the factory one)
    kIgnored,       // a report that means nothing to the seat
  };

  // `block` is the stored block (its length is the layout's).
  ParamDevice(bool short_form, uint16_t feature_length, std::vector<uint8_t> block);

  // One set-feature report of exactly feature_length bytes.
  Event SetFeature(std::span<const uint8_t> report, int64_t now_ms, const AnswerFaults& faults);
  // The next answer, feature_length bytes.
  std::vector<uint8_t> GetFeature();
  // Forget queued answers and any write in progress (the seat restarted).
  void Reset();

  const std::vector<uint8_t>& block() const { return block_; }
  // Puts back a stored block taken from block() (the drop-writes fault).
  void RestoreBlock(std::vector<uint8_t> block) { block_ = std::move(block); }
  const std::vector<uint8_t>& test_block() const { return test_block_; }
  bool short_form() const { return short_form_; }

 private:
  Event ParseCommand(std::span<const uint8_t> report, int64_t now_ms, const AnswerFaults& faults);
  Event TakeData(std::span<const uint8_t> report, int64_t now_ms);
  Event FinishWrite();
  void QueueRead(uint16_t offset, const AnswerFaults& faults);

  bool short_form_;
  size_t length_;   // feature report length
  size_t payload_;  // length_ - 1
  std::vector<uint8_t> block_;
  std::vector<uint8_t> test_block_;
  std::deque<std::vector<uint8_t>> answers_;

  // Block write in progress.
  bool writing_ = false;
  bool write_refused_ = false;  // swallow its data reports without taking them
  uint8_t write_command_ = 0;
  uint16_t write_length_ = 0;
  uint16_t write_offset_ = 0;
  uint16_t write_crc_ = 0;
  size_t write_expected_ = 0;  // bytes of data reports still to come
  std::vector<uint8_t> write_data_;
  int64_t last_report_ms_ = 0;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_PARAM_DEVICE_H
