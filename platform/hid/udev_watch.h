// Arrivals and removals of hidraw nodes, from a udev monitor.
#ifndef TREMMOX_PLATFORM_HID_UDEV_WATCH_H
#define TREMMOX_PLATFORM_HID_UDEV_WATCH_H

#include <memory>

#include "platform/hid/change_source.h"

namespace tremmox::hid {

// Starts listening to udev's events for the hidraw subsystem. Returns null
// when udev cannot be listened to (no netlink access, for one); the reason
// is then the returned errno in *error.
std::unique_ptr<ChangeSource> OpenUdevWatch(int* error);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_UDEV_WATCH_H
