// The HID services module as a program binds it (platform/hid/hid_binding.h):
// loaded by name with dlopen (TREMMOX_HID_MODULE overrides the name) and
// bound function by function with dlsym.
#ifndef TREMMOX_PLATFORM_HID_TESTS_MODULE_BINDING_H
#define TREMMOX_PLATFORM_HID_TESTS_MODULE_BINDING_H

#include <string>

#include "platform/hid/hid_binding.h"

namespace tremmox::hid::testing {

struct ModuleBinding : HidBinding {
  void* module = nullptr;
  std::string error;  // why loading or binding failed

  // True when the module loaded and every entry was found.
  bool Load() {
    module = OpenHidModule(HidModuleName(), &error);
    if (module == nullptr) return false;
    static_cast<HidBinding&>(*this) = BindHidModule(module);
#define TMHID_ENTRY(name) HidEntry::name,
    const std::string missing = Missing({TMHID_FOR_EACH_FUNCTION(TMHID_ENTRY)});
#undef TMHID_ENTRY
    if (!missing.empty()) error = "missing entries: " + missing;
    return error.empty();
  }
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
