// The HID service functions as the library binds them (platform/hid/
// hid_binding.h; see platform/hid/hid_services.h for every contract), with
// the entries the library cannot do without.
#ifndef TREMMOX_DEVICE_HID_FUNCTIONS_H
#define TREMMOX_DEVICE_HID_FUNCTIONS_H

#include "platform/hid/hid_binding.h"

namespace tremmox::device {

struct HidFunctions : hid::HidBinding {
  // True when every entry that a search or a write calls is bound
  // (TmHid_LastError and TmHid_LastErrorText are optional: diagnostics
  // only). A table that is not complete is used as no table at all: the
  // search finds nothing (as with a missing module).
  bool Complete() const {
    using E = hid::HidEntry;
    return Missing({E::TmHid_EnumeratePresent, E::TmHid_DeviceListCount, E::TmHid_DeviceListPath,
                    E::TmHid_FreeDeviceList, E::TmHid_Open, E::TmHid_Write, E::TmHid_Close,
                    E::HidD_GetHidGuid, E::HidD_GetAttributes, E::HidD_GetPreparsedData,
                    E::HidD_FreePreparsedData, E::HidP_GetCaps, E::HidD_GetIndexedString})
        .empty();
  }
};

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_HID_FUNCTIONS_H
