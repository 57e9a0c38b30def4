// What the device link knows about the linked seat, shared with the
// parameter protocol so that every primitive looks the seat up anew.
#ifndef TREMMOX_CONTROLPANEL_CORE_LINK_STATE_H
#define TREMMOX_CONTROLPANEL_CORE_LINK_STATE_H

#include <cstdint>

namespace tremmox::panel {

class HidDevice;

struct LinkState {
  HidDevice* CurrentDevice = nullptr;  // the checked-out seat, or none
  uint16_t FirmwareVersion = 0;        // 0 while none is linked
  int32_t ReadAttempt = 0;             // parameter reads since the last device change
  bool HidDevChangeFlg = false;        // a device change is being handled, or a reset is awaited
  // Counts every change of CurrentDevice. An exchange notes it at its start
  // and fails as soon as it differs, so it never goes on with a seat that
  // was linked while it waited.
  uint64_t Generation = 0;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_LINK_STATE_H
