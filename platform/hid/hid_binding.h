// The one binding of the HID services module (hid_services.h) for the
// programs that use it: the library, the panel and the tools. Each program
// still loads the module itself, by name with dlopen, and binds every
// function by its exported name with dlsym; this header only spares each of
// them its own table. Which entries a program cannot do without is the
// program's own decision (Missing()).
#ifndef TREMMOX_PLATFORM_HID_BINDING_H
#define TREMMOX_PLATFORM_HID_BINDING_H

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/hid/hid_services.h"

// Every function of the ABI, in the order of hid_services.h.
#define TMHID_FOR_EACH_FUNCTION(X)                                                        \
  X(TmHid_EnumeratePresent) X(TmHid_DeviceListCount) X(TmHid_DeviceListPath)              \
  X(TmHid_FreeDeviceList) X(TmHid_DeviceListAttributes) X(TmHid_Open) X(TmHid_Write)      \
  X(TmHid_Close) X(TmHid_LastError) X(TmHid_LastErrorText) X(HidD_GetHidGuid)             \
  X(HidD_GetAttributes) X(HidD_GetPreparsedData) X(HidD_FreePreparsedData) X(HidP_GetCaps) \
  X(HidD_GetIndexedString) X(HidD_SetFeature) X(HidD_GetFeature) X(TmHid_MonitorOpen)     \
  X(TmHid_MonitorFd) X(TmHid_MonitorNext) X(TmHid_MonitorClose)

namespace tremmox::hid {

// Names an entry of HidBinding, for Missing().
enum class HidEntry {
#define TMHID_ENUM(name) name,
  TMHID_FOR_EACH_FUNCTION(TMHID_ENUM)
#undef TMHID_ENUM
};

// The module's functions, each null where the module lacks its name. Plain
// data: copying a binding copies pointers into the module, which stays
// loaded as long as its loader keeps it.
struct HidBinding {
#define TMHID_MEMBER(name) PFN_##name name = nullptr;
  TMHID_FOR_EACH_FUNCTION(TMHID_MEMBER)
#undef TMHID_MEMBER

  bool Has(HidEntry entry) const {
    switch (entry) {
#define TMHID_HAS(name) \
  case HidEntry::name:  \
    return name != nullptr;
      TMHID_FOR_EACH_FUNCTION(TMHID_HAS)
#undef TMHID_HAS
    }
    return false;
  }

  // The names of the entries of `needed` that are null, joined by ", ";
  // "" when every one is bound.
  std::string Missing(std::initializer_list<HidEntry> needed) const {
    std::string missing;
    for (HidEntry entry : needed) {
      if (Has(entry)) continue;
      if (!missing.empty()) missing += ", ";
      missing += Name(entry);
    }
    return missing;
  }

  static const char* Name(HidEntry entry) {
    switch (entry) {
#define TMHID_NAME(name) \
  case HidEntry::name:   \
    return #name;
      TMHID_FOR_EACH_FUNCTION(TMHID_NAME)
#undef TMHID_NAME
    }
    return "?";
  }
};

// The name to load: TREMMOX_HID_MODULE when set and not empty, else the
// module's SONAME (found by the dynamic loader's search).
inline std::string HidModuleName() {
  const char* name = std::getenv(TMHID_MODULE_ENV);
  return name != nullptr && name[0] != '\0' ? name : TMHID_MODULE_NAME;
}

// dlopen(name) with RTLD_NOW | RTLD_LOCAL. Null on failure, and *error gets
// the dynamic loader's message. The caller owns the handle (dlclose).
inline void* OpenHidModule(const std::string& name, std::string* error) {
  void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load " + name;
  }
  return module;
}

// Looks up every entry in `module` (a dlopen handle), each on its own.
inline HidBinding BindHidModule(void* module) {
  HidBinding binding;
#define TMHID_BIND(name) binding.name = reinterpret_cast<PFN_##name>(dlsym(module, #name));
  TMHID_FOR_EACH_FUNCTION(TMHID_BIND)
#undef TMHID_BIND
  return binding;
}

// After a failed TmHid_Open: the module's words when it tells of a seat
// refused for lack of permission ("/dev/hidraw3: permission denied; install
// the udev rule ..."), else "". The module names its udev rule only for a
// seat, so other devices the user may not open give "". Needs
// TmHid_LastError and TmHid_LastErrorText ("" without them).
inline std::string SeatAccessProblem(const HidBinding& hid) {
  if (hid.TmHid_LastError == nullptr || hid.TmHid_LastErrorText == nullptr) return {};
  const int error = hid.TmHid_LastError();
  if (error != EACCES && error != EPERM) return {};
  const char* text = hid.TmHid_LastErrorText();
  if (text == nullptr || std::strstr(text, TMHID_UDEV_RULE_NAME) == nullptr) return {};
  return text;
}

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_BINDING_H
