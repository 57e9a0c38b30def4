// One source of device-change events for the monitor: the udev monitor for
// hidraw nodes, the simulator's plug events for virtual seats.
#ifndef TREMMOX_PLATFORM_HID_CHANGE_SOURCE_H
#define TREMMOX_PLATFORM_HID_CHANGE_SOURCE_H

#include "platform/hid/hid_services.h"

namespace tremmox::hid {

class ChangeSource {
 public:
  virtual ~ChangeSource() = default;

  // A descriptor, owned by the source, that is readable (level-triggered)
  // while Next() may have a change to give.
  virtual int fd() const = 0;

  // Takes the next change without blocking: true and *change filled, false
  // when none waits (events that are not arrivals or removals of HID
  // interfaces are consumed and skipped). Called by one thread at a time.
  virtual bool Next(TmHidChange* change) = 0;
};

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_CHANGE_SOURCE_H
