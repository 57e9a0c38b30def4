// A sysfs tree in a temporary directory, laid out as the kernel lays out
// hidraw nodes: class/hidraw/hidrawN links to the node below its HID device,
// whose "device" link leads back up to the HID device; a USB device is an
// ancestor directory with bcdDevice, busnum and devnum. Removed when
// destroyed.
#ifndef TREMMOX_PLATFORM_HID_TESTS_FAKE_SYSFS_H
#define TREMMOX_PLATFORM_HID_TESTS_FAKE_SYSFS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tremmox::hid::testing {

class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Adds a HID device at `device_dir` (relative to root/devices) with the
  // node `name`; returns the HID device's directory.
  std::filesystem::path AddHidraw(const std::string& device_dir, const std::string& name,
                                  const std::string& uevent,
                                  const std::vector<uint8_t>& descriptor);

  // Adds the attributes of a USB device at `dir` (relative to root/devices).
  void AddUsbDevice(const std::string& dir, const std::string& bcd, const std::string& bus,
                    const std::string& address);

 private:
  std::filesystem::path root_;
};

// Where a seat sits in the fake trees: a USB device and the HID device on
// its first interface.
inline constexpr char kUsbPort[] = "pci0000:00/0000:00:14.0/usb1/1-2";
inline constexpr char kSeatHid[] = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:231D:2002.0004";
inline constexpr char kSeatUevent[] =
    "DRIVER=hid-generic\nHID_ID=0003:0000231D:00002002\nHID_NAME=Seat\n"
    "HID_PHYS=usb-0000:00:14.0-2/input0\nMODALIAS=hid:b0003g0001v0000231Dp00002002\n";

}  // namespace tremmox::hid::testing

#endif  // TREMMOX_PLATFORM_HID_TESTS_FAKE_SYSFS_H
