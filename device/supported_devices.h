// The seats the library drives (include/tremmox/seat_ids.h) and the output
// report lengths its frames fit, for the library's C++ code.
#ifndef TREMMOX_DEVICE_SUPPORTED_DEVICES_H
#define TREMMOX_DEVICE_SUPPORTED_DEVICES_H

#include <cstdint>

#include "tremmox/seat_ids.h"

namespace tremmox::device {

inline bool IsSupportedDevice(uint16_t vendor, uint16_t product) {
  return TmSeat_IsSupported(vendor, product) != 0;
}

// A device whose output report is longer is refused: the frames hold 9 bytes.
constexpr uint32_t kMaxOutputReportLength = TMSEAT_MAX_OUTPUT_REPORT_LENGTH;
// A device whose output report is shorter is refused too: it could carry no
// zone after the report identifier, so nothing could ever be played on it.
constexpr uint32_t kMinOutputReportLength = TMSEAT_MIN_OUTPUT_REPORT_LENGTH;

// True when frames can be sent in reports of `length` bytes.
constexpr bool ReportLengthUsable(uint32_t length) {
  return length >= kMinOutputReportLength && length <= kMaxOutputReportLength;
}

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_SUPPORTED_DEVICES_H
