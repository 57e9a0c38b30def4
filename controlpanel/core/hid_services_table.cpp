#include "controlpanel/core/hid_services_table.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tremmox::panel {
namespace {

struct Loaded {
  HidServicesTable table;
  std::string error;
};

Loaded Load() {
  Loaded out;
  const char* env = std::getenv(TMHID_MODULE_ENV);
  const std::string name = env != nullptr && env[0] != '\0' ? env : TMHID_MODULE_NAME;
  void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    out.error = "cannot load " + name + ": " + (why != nullptr ? why : "unknown error");
    return out;
  }
  std::string missing;
#define BIND(entry)                                                                    \
  out.table.entry = reinterpret_cast<PFN_##entry>(dlsym(module, #entry));              \
  if (out.table.entry == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #entry;
  BIND(TmHid_EnumeratePresent) BIND(TmHid_DeviceListCount) BIND(TmHid_DeviceListPath)
  BIND(TmHid_FreeDeviceList) BIND(TmHid_Open) BIND(TmHid_Close)
  BIND(HidD_GetAttributes) BIND(HidD_GetPreparsedData) BIND(HidD_FreePreparsedData)
  BIND(HidP_GetCaps) BIND(HidD_SetFeature) BIND(HidD_GetFeature) BIND(TmHid_MonitorOpen)
  BIND(TmHid_MonitorFd) BIND(TmHid_MonitorNext) BIND(TmHid_MonitorClose)
#undef BIND
  out.table.TmHid_LastError = reinterpret_cast<PFN_TmHid_LastError>(dlsym(module, "TmHid_LastError"));
  if (!missing.empty()) out.error = name + " lacks " + missing;
  // The module stays loaded for the life of the process.
  return out;
}

const Loaded& Instance() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

bool HidServicesTable::Complete() const {
  return TmHid_EnumeratePresent && TmHid_DeviceListCount && TmHid_DeviceListPath &&
         TmHid_FreeDeviceList && TmHid_Open && TmHid_Close && HidD_GetAttributes &&
         HidD_GetPreparsedData && HidD_FreePreparsedData && HidP_GetCaps && HidD_SetFeature &&
         HidD_GetFeature;
}

const HidServicesTable& HidServicesTable::Process() { return Instance().table; }
const std::string& HidServicesTable::LoadError() { return Instance().error; }

}  // namespace tremmox::panel
