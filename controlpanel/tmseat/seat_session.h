// One run of tmseat on the panel's core: the HID controller, the device link
// and a MemoryView, waiting in the event loop until the seat is read (or
// found missing, or unreadable).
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

  // Starts the controller and waits for the link to settle: true when a seat
  // was linked and its parameters read, else false and the reason in *error.
  bool Connect(QString* error);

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
