// Feeds a seat's answer to a read request to the panel's block reader, as the
// protocol does. Input: byte 0 picks the header form (bit 7: short) and the
// feature report length L = 1 + the low seven bits (1 .. 128, so lengths the
// panel refuses are tried too); then reports of L bytes each, the header
// first. A report that ends the input early counts as a failed read.
// AddressSanitizer catches any access past the buffers; the checks below
// catch answers that break the reader's contract.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controlpanel/core/panel_utils.h"
#include "controlpanel/core/param_block.h"

using tremmox::panel::BlockReader;
using tremmox::panel::FeatureLengthUsable;
using tremmox::panel::kBlockBufferBytes;
using tremmox::panel::kMaxDataReports;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool short_form = (data[0] & 0x80) != 0;
  const size_t length = 1 + (data[0] & 0x7F);
  if (!FeatureLengthUsable(length, short_form)) return 0;  // the protocol sends nothing then
  data += 1;
  size -= 1;

  BlockReader reader(short_form, length);
  // Reports are exactly L bytes: copy each so that a read past L is caught.
  auto next = [&](bool* ok) {
    std::vector<uint8_t> report(length, 0);
    *ok = size >= length;
    if (*ok) {
      for (size_t i = 0; i < length; ++i) report[i] = data[i];
      data += length;
      size -= length;
    }
    return report;
  };
  bool ok = false;
  std::vector<uint8_t> header = next(&ok);
  if (!ok) return 0;
  reader.TakeHeader(header);
  size_t reports = 0;
  while (reader.state() == BlockReader::State::kNeedData) {
    std::vector<uint8_t> report = next(&ok);
    reader.TakeData(report, ok);
    if (++reports > kMaxDataReports) std::abort();
  }
  using State = BlockReader::State;
  switch (reader.state()) {
    case State::kDone: {
      // A whole block of at most 126 bytes whose CRC matches its header.
      if (reader.Length() == 0 || reader.Length() > kBlockBufferBytes) std::abort();
      uint16_t crc = 0;
      tremmox::panel::CalcCrc16(reader.block().data(), 0, reader.Length(), &crc);
      if (crc != reader.HeaderCrc()) std::abort();
      break;
    }
    case State::kEmpty:
      if (reader.Length() != 0) std::abort();
      break;
    case State::kTooLong:
      if (reader.Length() <= kBlockBufferBytes) std::abort();
      break;
    case State::kWrongLength:
      if (reader.Length() == (short_form ? 14 : 24)) std::abort();
      break;
    case State::kNeedHeader:
    case State::kNeedData:
      std::abort();  // a whole header always moves the reader on; data ends it
    default:
      break;
  }
  return 0;
}
