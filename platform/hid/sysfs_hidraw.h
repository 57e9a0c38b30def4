// What sysfs tells about one hidraw node: the HID device's identity, its
// report descriptor, and where its USB device sits on the bus.
//
// sysfs lays a hidraw node out as
//   <root>/class/hidraw/hidrawN            -> .../<hid device>/hidraw/hidrawN
//   <root>/class/hidraw/hidrawN/device     -> the HID device directory, with
//       uevent             "HID_ID=<bus>:<vendor>:<product>" (hexadecimal)
//       report_descriptor  the raw descriptor bytes
//   and, for a USB device, an ancestor directory of the HID device holding
//       bcdDevice (hexadecimal), busnum and devnum (decimal).
// The root is TREMMOX_SYSFS_ROOT when set (tests build a fake tree there),
// /sys otherwise.
#ifndef TREMMOX_PLATFORM_HID_SYSFS_HIDRAW_H
#define TREMMOX_PLATFORM_HID_SYSFS_HIDRAW_H

#include <cstdint>
#include <string>
#include <vector>

namespace tremmox::hid {

constexpr uint16_t kBusUsb = 0x03;

struct HidrawSysfsInfo {
  uint16_t bus_type = 0;
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t version = 0;          // bcdDevice of the USB device; 0 without one
  bool has_usb_device = false;   // false for Bluetooth, I2C and virtual HID
  uint8_t usb_bus = 0;           // busnum, when has_usb_device
  uint8_t usb_address = 0;       // devnum, when has_usb_device
  std::vector<uint8_t> report_descriptor;  // empty when sysfs does not offer it
};

// TREMMOX_SYSFS_ROOT, or "/sys" when that is unset or empty.
std::string SysfsRoot();

// Reads the node `name` ("hidrawN") under `root`. Returns 0 and fills *info,
// or an errno value and leaves *info untouched: ENOENT when there is no such
// node (or the name is not a hidraw name), EIO when its identity cannot be
// read or makes no sense. Only reads files; never blocks for long.
int ReadHidrawSysfs(const std::string& root, const std::string& name, HidrawSysfsInfo* info);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_SYSFS_HIDRAW_H
