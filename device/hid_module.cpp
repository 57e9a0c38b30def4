/*
 * Owns a dlopen handle and the entry table bound from it. A move hands the handle over and leaves
 * the source with a null handle and an empty table, so each handle is closed by one object only.
 */
#include "device/hid_module.h"

#include <dlfcn.h>

#include <utility>

namespace tremmox::device {

std::string HidModule::ModuleName() { return hid::HidModuleName(); }

HidModule::HidModule(const std::string& name) {
  handle_ = hid::OpenHidModule(name, &error_);
  // On failure the entries stay null and error_ keeps the reason that OpenHidModule wrote.
  if (handle_ == nullptr) return;
  // Assigns only the HidBinding part of functions_.
  static_cast<hid::HidBinding&>(functions_) = hid::BindHidModule(handle_);
}

HidModule::HidModule(HidModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      error_(std::move(other.error_)),
      functions_(std::exchange(other.functions_, HidFunctions{})) {}

HidModule& HidModule::operator=(HidModule&& other) noexcept {
  if (this != &other) {
    // Self-move is skipped, so a handle is never closed and then kept; otherwise the object's own
    // module is unloaded before it takes the other's.
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
    functions_ = std::exchange(other.functions_, HidFunctions{});
  }
  return *this;
}

HidModule::~HidModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace tremmox::device
