// One run of tmseat on the panel's core: the HID controller, the device link
// and a MemoryView, waiting in the event loop until the seat is linked and
// (for the commands that need it) read, or found missing or unreadable.
#ifndef TREMMOX_CONTROLPANEL_TMSEAT_SEAT_SESSION_H
#define TREMMOX_CONTROLPANEL_TMSEAT_SEAT_SESSION_H

#include <QString>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/memory_view.h"

namespace tremmox::panel {

class SeatSession {
 public:
  // `verbose`: debug lines and status lines go to stderr.
  explicit SeatSession(bool verbose);

  // Starts the controller and waits for the link to settle. With `read`:
  // true when a seat was linked and its parameters read. Without: true as
  // soon as a seat is linked (restart and defaults need no read, so a seat
  // with a damaged block can still be reset). Else false and the reason in
  // *error: "no seat found", "the seat left while it was being read", or
  // the read's failure with its cause.
  bool Connect(bool read, QString* error);

  // Restart or Default on the link, waiting for the seat to come back
  // (bounded by DeviceLink::kReturnTimeoutMs). False with the reason.
  bool Reset(SeatOperation operation, QString* error);

  DeviceLink& link() { return link_; }
  MemoryView& view() { return view_; }
  TdmKrvMainData& data() { return data_; }

 private:
  MemoryView view_;
  TdmKrvMainData data_;
  HidCtl ctl_;
  DeviceLink link_;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_TMSEAT_SEAT_SESSION_H
