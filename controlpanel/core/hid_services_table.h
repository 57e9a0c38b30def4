// The HID services module as the panel binds it: loaded by name (TREMMOX_HID_MODULE
// overrides "libtremmox-hid.so") with dlopen, each function bound by its name
// with dlsym. See platform/hid/hid_services.h for every contract.
#ifndef TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H
#define TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H

#include <string>

#include "platform/hid/hid_services.h"

namespace tremmox::panel {

struct HidServicesTable {
  PFN_TmHid_EnumeratePresent TmHid_EnumeratePresent = nullptr;
  PFN_TmHid_DeviceListCount TmHid_DeviceListCount = nullptr;
  PFN_TmHid_DeviceListPath TmHid_DeviceListPath = nullptr;
  PFN_TmHid_FreeDeviceList TmHid_FreeDeviceList = nullptr;
  PFN_TmHid_Open TmHid_Open = nullptr;
  PFN_TmHid_Close TmHid_Close = nullptr;
  PFN_HidD_GetAttributes HidD_GetAttributes = nullptr;
  PFN_HidD_GetPreparsedData HidD_GetPreparsedData = nullptr;
  PFN_HidD_FreePreparsedData HidD_FreePreparsedData = nullptr;
  PFN_HidP_GetCaps HidP_GetCaps = nullptr;
  PFN_HidD_SetFeature HidD_SetFeature = nullptr;
  PFN_HidD_GetFeature HidD_GetFeature = nullptr;
  PFN_TmHid_MonitorOpen TmHid_MonitorOpen = nullptr;
  PFN_TmHid_MonitorFd TmHid_MonitorFd = nullptr;
  PFN_TmHid_MonitorNext TmHid_MonitorNext = nullptr;
  PFN_TmHid_MonitorClose TmHid_MonitorClose = nullptr;
  // Optional: the errno of the thread's last failure (null when the module
  // lacks it; causes are then not told).
  PFN_TmHid_LastError TmHid_LastError = nullptr;

  // Every entry the controller calls is bound. A table that is not complete
  // is used as no module at all: the scans find nothing.
  bool Complete() const;

  // Loads the module once for the process (it stays loaded) and binds it.
  // Never null; check Complete() and LoadError().
  static const HidServicesTable& Process();
  // Why the module or an entry is missing; empty when Complete().
  static const std::string& LoadError();
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H
