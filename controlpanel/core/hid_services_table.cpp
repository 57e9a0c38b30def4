#include "controlpanel/core/hid_services_table.h"

namespace tremmox::panel {
namespace {

using E = hid::HidEntry;

// What the controller calls for scans and feature exchanges: without one of
// these there is no panel.
std::string MissingCore(const hid::HidBinding& hid) {
  return hid.Missing({E::TmHid_EnumeratePresent, E::TmHid_DeviceListCount,
                      E::TmHid_DeviceListPath, E::TmHid_FreeDeviceList, E::TmHid_Open,
                      E::TmHid_Close, E::HidD_GetAttributes, E::HidD_GetPreparsedData,
                      E::HidD_FreePreparsedData, E::HidP_GetCaps, E::HidD_SetFeature,
                      E::HidD_GetFeature});
}

// The core and the monitor, which the load error names too.
std::string MissingForPanel(const hid::HidBinding& hid) {
  std::string missing = MissingCore(hid);
  const std::string monitor = hid.Missing(
      {E::TmHid_MonitorOpen, E::TmHid_MonitorFd, E::TmHid_MonitorNext, E::TmHid_MonitorClose});
  if (!missing.empty() && !monitor.empty()) missing += ", ";
  return missing + monitor;
}

struct Loaded {
  HidServicesTable table;
  std::string error;
};

Loaded Load() {
  Loaded out;
  const std::string name = hid::HidModuleName();
  std::string why;
  // The module stays loaded for the life of the process.
  void* module = hid::OpenHidModule(name, &why);
  if (module == nullptr) {
    out.error = "cannot load " + name + ": " + why;
    return out;
  }
  static_cast<hid::HidBinding&>(out.table) = hid::BindHidModule(module);
  const std::string missing = MissingForPanel(out.table);
  if (!missing.empty()) out.error = name + " lacks " + missing;
  return out;
}

const Loaded& Instance() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

bool HidServicesTable::Complete() const { return MissingCore(*this).empty(); }

const HidServicesTable& HidServicesTable::Process() { return Instance().table; }
const std::string& HidServicesTable::LoadError() { return Instance().error; }

}  // namespace tremmox::panel
