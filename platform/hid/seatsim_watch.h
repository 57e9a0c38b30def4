// Arrivals and removals of virtual seats, from the simulator's plug events.
//
// The watch follows the simulator at SeatsimSocketPath() through its life:
// while it runs, its plug events become changes; when it goes away, each seat
// it had plugged is reported removed; when a simulator (re)appears at the
// socket (seen with inotify on the socket's directory), each seat it has
// plugged is reported arrived.
#ifndef TREMMOX_PLATFORM_HID_SEATSIM_WATCH_H
#define TREMMOX_PLATFORM_HID_SEATSIM_WATCH_H

#include <memory>

#include "platform/hid/change_source.h"

namespace tremmox::hid {

// Starts watching. The seats plugged at this moment count as known, not as
// arrivals. Returns null when the watch cannot be set up at all (no inotify,
// no epoll), with the reason in *error; a simulator that is not running is
// no failure. Subscribing to a running simulator takes two connections and
// two exchanges, each bounded by the module's I/O time-out; so does
// following a simulator that appears later, inside Next().
std::unique_ptr<ChangeSource> OpenSeatsimWatch(int* error);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_SEATSIM_WATCH_H
