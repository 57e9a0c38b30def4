/*
 * Wraps one HID path over the services table. The constructor opens the path and reads vendor,
 * product and version, and the object counts as valid only when that read works. Handles are
 * reopened on demand and closed by CloseHandles. Feature reports go through the open handle, and
 * failures store the module's errno for LastError.
 */
#include "controlpanel/core/hid_device.h"

#include <cerrno>

namespace tremmox::panel {

HidDevice::HidDevice(const HidServicesTable& hid, std::string path)
    : hid_(hid), path_(std::move(path)) {
  // A failed open leaves attributes_read_ false; after success the handle stays open until HidCtl
  // closes it.
  if (!OpenHandle()) {
    NoteFailure();
    return;
  }
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof(attributes);
  if (hid_.HidD_GetAttributes(handle_, &attributes) != 0) {
    attributes_read_ = true;
    vendor_ = attributes.VendorID;
    product_ = attributes.ProductID;
    version_ = attributes.VersionNumber;
  } else {
    NoteFailure();
  }
}

HidDevice::~HidDevice() {
  CloseHandles();
  if (preparsed_ != nullptr) hid_.HidD_FreePreparsedData(preparsed_);
}

bool HidDevice::OpenHandle() {
  // A held handle is reused, so repeated calls open the path only once.
  if (handle_ == TMHID_INVALID_HANDLE) handle_ = hid_.TmHid_Open(path_.c_str());
  return handle_ != TMHID_INVALID_HANDLE;
}

void HidDevice::CloseHandles() {
  if (handle_ != TMHID_INVALID_HANDLE) hid_.TmHid_Close(handle_);
  handle_ = TMHID_INVALID_HANDLE;
}

uint16_t HidDevice::FeatureReportLength() {
  if (handle_ == TMHID_INVALID_HANDLE) return 0;
  if (preparsed_ == nullptr && hid_.HidD_GetPreparsedData(handle_, &preparsed_) == 0) {
    // The pointer is reset, so a later call fetches the data again.
    preparsed_ = nullptr;
    return 0;
  }
  HIDP_CAPS caps{};
  if (hid_.HidP_GetCaps(preparsed_, &caps) != HIDP_STATUS_SUCCESS) return 0;
  return caps.FeatureReportByteLength;
}

bool HidDevice::NoteFailure() {
  last_error_ = hid_.TmHid_LastError != nullptr ? hid_.TmHid_LastError() : 0;
  return false;
}

bool HidDevice::SetFeature(const uint8_t* report, uint32_t length) {
  // The comma expression stores ENODEV and returns false.
  if (handle_ == TMHID_INVALID_HANDLE) return last_error_ = ENODEV, false;
  // NoteFailure runs only when the call fails, and it returns false.
  return hid_.HidD_SetFeature(handle_, report, length) != 0 || NoteFailure();
}

bool HidDevice::GetFeature(uint8_t* report, uint32_t length) {
  if (handle_ == TMHID_INVALID_HANDLE) return last_error_ = ENODEV, false;
  return hid_.HidD_GetFeature(handle_, report, length) != 0 || NoteFailure();
}

}  // namespace tremmox::panel
