#include "device/hid_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

namespace tremmox::device {
namespace {

template <typename Fn>
void BindOne(void* handle, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::string HidModule::ModuleName() {
  const char* name = std::getenv(TMHID_MODULE_ENV);
  return name != nullptr && *name != '\0' ? name : TMHID_MODULE_NAME;
}

HidModule::HidModule(const std::string& name) {
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot load " + name;
    return;
  }
  HidFunctions& f = functions_;
#define TREMMOX_BIND(entry) BindOne(handle_, #entry, f.entry)
  TREMMOX_BIND(TmHid_EnumeratePresent);
  TREMMOX_BIND(TmHid_DeviceListCount);
  TREMMOX_BIND(TmHid_DeviceListPath);
  TREMMOX_BIND(TmHid_FreeDeviceList);
  TREMMOX_BIND(TmHid_Open);
  TREMMOX_BIND(TmHid_Write);
  TREMMOX_BIND(TmHid_Close);
  TREMMOX_BIND(TmHid_LastError);
  TREMMOX_BIND(TmHid_LastErrorText);
  TREMMOX_BIND(HidD_GetHidGuid);
  TREMMOX_BIND(HidD_GetAttributes);
  TREMMOX_BIND(HidD_GetPreparsedData);
  TREMMOX_BIND(HidD_FreePreparsedData);
  TREMMOX_BIND(HidP_GetCaps);
  TREMMOX_BIND(HidD_GetIndexedString);
#undef TREMMOX_BIND
}

HidModule::HidModule(HidModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      error_(std::move(other.error_)),
      functions_(std::exchange(other.functions_, HidFunctions{})) {}

HidModule& HidModule::operator=(HidModule&& other) noexcept {
  if (this != &other) {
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
