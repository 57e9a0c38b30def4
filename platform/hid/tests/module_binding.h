// The HID services module as a program binds it: loaded by name with dlopen
// (TREMMOX_HID_MODULE overrides the name) and bound function by function
// with dlsym.
#ifndef TREMMOX_PLATFORM_HID_TESTS_MODULE_BINDING_H
#define TREMMOX_PLATFORM_HID_TESTS_MODULE_BINDING_H

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/hid/hid_services.h"

namespace tremmox::hid::testing {

struct ModuleBinding {
  void* module = nullptr;
  std::string error;  // why loading or binding failed

#define TMHID_ENTRY(name) PFN_##name name = nullptr;
#define TMHID_ENTRIES                                                                    \
  TMHID_ENTRY(TmHid_EnumeratePresent) TMHID_ENTRY(TmHid_DeviceListCount)                 \
  TMHID_ENTRY(TmHid_DeviceListPath) TMHID_ENTRY(TmHid_FreeDeviceList)                    \
  TMHID_ENTRY(TmHid_Open) TMHID_ENTRY(TmHid_Write) TMHID_ENTRY(TmHid_Close)              \
  TMHID_ENTRY(TmHid_LastError) TMHID_ENTRY(TmHid_LastErrorText)                          \
  TMHID_ENTRY(HidD_GetHidGuid)                                                           \
  TMHID_ENTRY(HidD_GetAttributes) TMHID_ENTRY(HidD_GetPreparsedData)                     \
  TMHID_ENTRY(HidD_FreePreparsedData) TMHID_ENTRY(HidP_GetCaps)                          \
  TMHID_ENTRY(HidD_GetIndexedString) TMHID_ENTRY(HidD_SetFeature)                        \
  TMHID_ENTRY(HidD_GetFeature) TMHID_ENTRY(TmHid_MonitorOpen) TMHID_ENTRY(TmHid_MonitorFd) \
  TMHID_ENTRY(TmHid_MonitorNext) TMHID_ENTRY(TmHid_MonitorClose)
  TMHID_ENTRIES
#undef TMHID_ENTRY

  // True when the module loaded and every entry was found.
  bool Load() {
    const char* name = std::getenv(TMHID_MODULE_ENV);
    module = dlopen(name != nullptr && name[0] != '\0' ? name : TMHID_MODULE_NAME,
                    RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      error = dlerror();
      return false;
    }
#define TMHID_ENTRY(name)                                               \
  name = reinterpret_cast<PFN_##name>(dlsym(module, #name));            \
  if (name == nullptr) error += std::string(error.empty() ? "" : ", ") + #name;
    TMHID_ENTRIES
#undef TMHID_ENTRY
    if (!error.empty()) error = "missing entries: " + error;
    return error.empty();
  }
#undef TMHID_ENTRIES
};

// The module of this test program, loaded on first use and kept loaded, as a
// program keeps it. Check `error` before use.
inline ModuleBinding& LoadedModule() {
  static ModuleBinding* binding = [] {
    auto* b = new ModuleBinding;
    b->Load();
    return b;
  }();
  return *binding;
}

}  // namespace tremmox::hid::testing

#endif  // TREMMOX_PLATFORM_HID_TESTS_MODULE_BINDING_H
