// The private side of a TmHidDevice handle: the operations each backend
// (hidraw, simulator) implements for one open interface.
//
// The exported entry points check their arguments, take the handle's lock
// and then call these; a backend trusts what it receives. Every operation
// returns 0 on success or an errno value (the reasons listed in
// hid_services.h) and leaves its outputs untouched on failure.
#ifndef TREMMOX_PLATFORM_HID_HID_DEVICE_H
#define TREMMOX_PLATFORM_HID_HID_DEVICE_H

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/hid/report_descriptor.h"

namespace tremmox::hid {

struct DeviceIdentity {
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t version = 0;
};

}  // namespace tremmox::hid

// Declared opaque in hid_services.h; this is its one definition.
struct TmHidDevice {
  TmHidDevice() = default;
  TmHidDevice(const TmHidDevice&) = delete;
  TmHidDevice& operator=(const TmHidDevice&) = delete;
  virtual ~TmHidDevice() = default;

  // Serialises the calls on this handle; taken by the entry points around
  // every operation below.
  std::mutex lock;

  // All called with `lock` held. `report` and `length` are checked by the
  // caller (non-null, length >= 1). Each may block for at most the module's
  // I/O time-out (hidraw: the kernel's USB time-out).

  // One output report; *written gets the bytes the device took.
  virtual int Write(const uint8_t* report, uint32_t length, uint32_t* written) = 0;
  virtual int GetIdentity(tremmox::hid::DeviceIdentity* identity) = 0;
  virtual int GetCaps(tremmox::hid::ReportCaps* caps) = 0;
  // Device string `index` without a terminator; ENOENT when there is none.
  virtual int GetIndexedString(uint32_t index, std::u16string* text) = 0;
  virtual int SetFeature(const uint8_t* report, uint32_t length) = 0;
  // Sends report[0] as the identifier and fills report[1..length-1].
  virtual int GetFeature(uint8_t* report, uint32_t length) = 0;
};

#endif  // TREMMOX_PLATFORM_HID_HID_DEVICE_H
