// The seat's parameter block and its framing, without any device: block
// headers, the two layouts and their mapping to the record, and the reader
// that checks what a seat answers to a read request. The protocol drives
// these with feature reports; the fuzz target drives the reader directly.
//
// A feature report is L bytes, report id 0 in byte 0 and P = L - 1 bytes of
// payload. The long header form (every firmware but 0x0222) is
//   00 marker command len_lo len_hi off_lo off_hi crc_lo crc_hi
// and the short form (firmware 0x0222)
//   00 marker command len off_lo off_hi crc_lo crc_hi.
// The panel sends marker 0xA5, the seat answers 0x5A.
#ifndef TREMMOX_CONTROLPANEL_CORE_PARAM_BLOCK_H
#define TREMMOX_CONTROLPANEL_CORE_PARAM_BLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "controlpanel/core/param_values.h"
#include "tremmox/seat_ids.h"

namespace tremmox::panel {

constexpr uint16_t kShortLayoutFirmware = TMSEAT_SHORT_LAYOUT_FIRMWARE;
// Firmware 0x0222 keeps the short block and the 8-byte header; every other
// firmware the long ones.
constexpr bool UsesShortLayout(uint16_t firmware) { return firmware == kShortLayoutFirmware; }
// Size of the panel's block and receive buffers: no block or report is longer.
constexpr size_t kBlockBufferBytes = 126;
constexpr size_t kSendBufferBytes = 256;
constexpr size_t kLongBlockBytes = 24;
constexpr size_t kShortBlockBytes = 14;
constexpr size_t kMaxDataReports = 16;
constexpr uint8_t kMarkerPanel = 0xA5;
constexpr uint8_t kMarkerSeat = 0x5A;

// Command codes.
constexpr uint8_t cmdRead = 0xC5;
constexpr uint8_t cmdSave = 0x87;
constexpr uint8_t cmdTest = 0x88;
constexpr uint8_t cmdRestart = 0x00;
constexpr uint8_t cmdDefault = 0x01;

using Block = std::array<uint8_t, kBlockBufferBytes>;

// Smallest feature report length the layout works with (the header must fit).
constexpr size_t MinFeatureLength(bool short_form) { return short_form ? 8 : 9; }
// True when L can carry the exchange: MinFeatureLength .. 126.
bool FeatureLengthUsable(size_t feature_length, bool short_form);

// Writes a block header (report id 0, `marker`, command, length, offset 0,
// crc) into `report` (at least 9 bytes, zero-filled by the caller).
void BuildHeader(bool short_form, uint8_t marker, uint8_t command, uint16_t length, uint16_t crc,
                 uint8_t* report);

// The parameter block for a write of `command` from the record: CRC bytes
// zero, the status byte from Status_0 .. Status_7 (bits 0 and 2 cleared for
// cmdTest), the fields of the layout (long layout byte 3: ATT_FFB for
// cmdSave, 0x88 otherwise). Returns the block length (14 or 24).
size_t BuildParamBlock(const ParamValues& values, bool short_layout, uint8_t command, Block* block);

// The record after reading `block` in its layout: every field of the layout
// replaced, the fields the layout lacks kept from `values`.
ParamValues ApplyParamBlock(const ParamValues& values, bool short_layout, const Block& block);

// Length of the parameter block in a layout: 14 bytes short, 24 long.
constexpr size_t LayoutBlockBytes(bool short_layout) {
  return short_layout ? kShortBlockBytes : kLongBlockBytes;
}

// Checks a seat's answer to a read request: its header, then its data reports.
// The header must announce the layout's block length exactly: a shorter block
// would leave the rest of the record as zeros, and the next save would store
// them in the seat.
class BlockReader {
 public:
  enum class State {
    kNeedHeader,
    kNeedData,      // DataReportsLeft() more reports wanted
    kDone,          // the block is complete and its CRC matches
    kWrongMarker,   // byte 1 of the header was not 0x5A
    kEmpty,         // the header announced length 0
    kTooLong,       // the header announced more than the 126-byte block buffer
    kWrongLength,   // the header announced another length than the layout's (24, or 14)
    kCrcError,      // the CRC of the received bytes differs from the header's
    kReportFailed,  // a data report could not be read
  };

  // `feature_length` L (report id included) must be FeatureLengthUsable.
  BlockReader(bool short_form, size_t feature_length);

  // Takes the header report (L bytes). Returns the new state.
  State TakeHeader(std::span<const uint8_t> report);
  // Takes one data report (L bytes); `read_ok` false when the device read
  // failed (its bytes are then zeros and the reading ends). Returns the new state.
  State TakeData(std::span<const uint8_t> report, bool read_ok);

  State state() const { return state_; }
  size_t DataReportsLeft() const { return reports_left_; }
  uint16_t Length() const { return length_; }
  uint16_t HeaderCrc() const { return header_crc_; }
  // The block received so far (zeros past it).
  const Block& block() const { return block_; }

 private:
  void Finish(bool last_ok);

  bool short_form_;
  size_t payload_;
  State state_ = State::kNeedHeader;
  uint16_t length_ = 0;
  uint16_t header_crc_ = 0;
  size_t reports_left_ = 0;
  size_t filled_ = 0;
  Block block_{};
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PARAM_BLOCK_H
