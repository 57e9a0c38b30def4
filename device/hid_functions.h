// The table of HID service functions the library calls, each bound by its
// exported name (see platform/hid/hid_services.h for every contract). An
// entry is null when the module lacks it.
#ifndef TREMMOX_DEVICE_HID_FUNCTIONS_H
#define TREMMOX_DEVICE_HID_FUNCTIONS_H

#include "platform/hid/hid_services.h"

namespace tremmox::device {

struct HidFunctions {
  PFN_TmHid_EnumeratePresent TmHid_EnumeratePresent = nullptr;
  PFN_TmHid_DeviceListCount TmHid_DeviceListCount = nullptr;
  PFN_TmHid_DeviceListPath TmHid_DeviceListPath = nullptr;
  PFN_TmHid_FreeDeviceList TmHid_FreeDeviceList = nullptr;
  PFN_TmHid_Open TmHid_Open = nullptr;
  PFN_TmHid_Write TmHid_Write = nullptr;
  PFN_TmHid_Close TmHid_Close = nullptr;
  PFN_TmHid_LastError TmHid_LastError = nullptr;  // optional: diagnostics only
  PFN_TmHid_LastErrorText TmHid_LastErrorText = nullptr;  // optional: diagnostics only
  PFN_HidD_GetHidGuid HidD_GetHidGuid = nullptr;
  PFN_HidD_GetAttributes HidD_GetAttributes = nullptr;
  PFN_HidD_GetPreparsedData HidD_GetPreparsedData = nullptr;
  PFN_HidD_FreePreparsedData HidD_FreePreparsedData = nullptr;
  PFN_HidP_GetCaps HidP_GetCaps = nullptr;
  PFN_HidD_GetIndexedString HidD_GetIndexedString = nullptr;

  // True when every entry that a search or a write calls is bound. A table
  // that is not complete is used as no table at all: the search finds
  // nothing (as with a missing module).
  bool Complete() const {
    return TmHid_EnumeratePresent && TmHid_DeviceListCount && TmHid_DeviceListPath &&
           TmHid_FreeDeviceList && TmHid_Open && TmHid_Write && TmHid_Close && HidD_GetHidGuid &&
           HidD_GetAttributes && HidD_GetPreparsedData && HidD_FreePreparsedData &&
           HidP_GetCaps && HidD_GetIndexedString;
  }
};

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_HID_FUNCTIONS_H
