// The HID services module, loaded at run time by name and bound function by
// function, so that the library has no link-time dependency on it.
#ifndef TREMMOX_DEVICE_HID_MODULE_H
#define TREMMOX_DEVICE_HID_MODULE_H

#include <string>

#include "device/hid_functions.h"

namespace tremmox::device {

class HidModule {
 public:
  // The module name to load: TREMMOX_HID_MODULE when set and not empty,
  // otherwise "libtremmox-hid.so.0" (found by the dynamic loader's search).
  static std::string ModuleName();

  // Loads `name` with dlopen and looks up every entry of HidFunctions with
  // dlsym, each independently. When the module cannot be loaded, every entry
  // stays null and error() tells why. Loading is not retried.
  explicit HidModule(const std::string& name);
  ~HidModule();  // unloads the module
  HidModule(HidModule&& other) noexcept;
  HidModule& operator=(HidModule&& other) noexcept;  // unloads its own first
  HidModule(const HidModule&) = delete;
  HidModule& operator=(const HidModule&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The dynamic loader's message when loading failed, else empty.
  const std::string& error() const { return error_; }
  // The bound entries; null where the module lacks the name.
  const HidFunctions& functions() const { return functions_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
  HidFunctions functions_;
};

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_HID_MODULE_H
