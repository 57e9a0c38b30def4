// Real HID interfaces through Linux hidraw: enumeration of the nodes and one
// open node as a TmHidDevice.
//
// Identity (vendor, product, bcdDevice) and the report descriptor come from
// sysfs (sysfs_hidraw.h), the report lengths from parsing that descriptor,
// strings from the USB device through libusb. Output reports go out with
// write(), feature reports with the HIDIOCSFEATURE / HIDIOCGFEATURE ioctls.
// A hidraw call blocks until the kernel's USB transfer ends; the kernel
// bounds that by its own control time-out (5 s), which the module cannot
// shorten.
#ifndef TREMMOX_PLATFORM_HID_HIDRAW_DEVICE_H
#define TREMMOX_PLATFORM_HID_HIDRAW_DEVICE_H

#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_device.h"

namespace tremmox::hid {

// Device nodes ("/dev/hidrawN") of the hidraw interfaces present, in the
// kernel's numbering order. Lists nothing when udev is not available.
std::vector<std::string> EnumerateHidrawPaths();

// Opens a hidraw node for reading and writing, shared with other openers.
// Returns 0 and the device, or an errno value: ENOENT (no such path), EACCES,
// ENODEV (not a hidraw node, or it left while being opened).
int OpenHidrawDevice(const std::string& path, std::unique_ptr<TmHidDevice>* device);

// Vendor, product and version of the hidraw node at `path` from sysfs, which
// needs no access to the node itself. 0 and *identity filled, or an errno
// value (ENOENT, EIO) and *identity untouched.
int ReadHidrawIdentity(const std::string& path, DeviceIdentity* identity);

// True when the hidraw node at `path` belongs to a seat the library drives
// (its vendor and product pair, read from sysfs, which needs no access to
// the node itself). False when it does not, or when sysfs cannot tell.
bool HidrawNodeIsSeat(const std::string& path);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_HIDRAW_DEVICE_H
