// The seats the library drives, by USB vendor and product identifier, and
// the longest output report its frame buffers hold.
#ifndef TREMMOX_DEVICE_SUPPORTED_DEVICES_H
#define TREMMOX_DEVICE_SUPPORTED_DEVICES_H

#include <cstdint>

namespace tremmox::device {

struct DeviceId {
  uint16_t vendor;
  uint16_t product;
};

inline constexpr DeviceId kSupportedDevices[] = {
    {0x16C0, 0x0613},
    {0x16C0, 0x0125},
    {0x231D, 0x2001},
    {0x231D, 0x2002},
};

constexpr bool IsSupportedDevice(uint16_t vendor, uint16_t product) {
  for (const DeviceId& d : kSupportedDevices) {
    if (d.vendor == vendor && d.product == product) return true;
  }
  return false;
}

// A device whose output report is longer is refused: the frames hold 9 bytes.
constexpr uint32_t kMaxOutputReportLength = 9;
// A device whose output report is shorter is refused too: it could carry no
// zone after the report identifier, so nothing could ever be played on it.
constexpr uint32_t kMinOutputReportLength = 2;

// True when frames can be sent in reports of `length` bytes.
constexpr bool ReportLengthUsable(uint32_t length) {
  return length >= kMinOutputReportLength && length <= kMaxOutputReportLength;
}

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_SUPPORTED_DEVICES_H
