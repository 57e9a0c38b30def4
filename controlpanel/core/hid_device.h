// One HID interface in the controller's list: its path, its attributes read
// when it was found, an open handle while it is enumerated or checked out,
// and its capabilities (fetched once per object).
//
// Objects belong to HidCtl. A caller holds a device only between checking it
// out and checking it in; a device that is unplugged while checked out stays
// (no longer Plugged()) until it is checked in, then it is destroyed.
#ifndef TREMMOX_CONTROLPANEL_CORE_HID_DEVICE_H
#define TREMMOX_CONTROLPANEL_CORE_HID_DEVICE_H

#include <cstdint>
#include <string>

#include "controlpanel/core/hid_services_table.h"

namespace tremmox::panel {

class HidDevice {
 public:
  // Opens `path` and reads its attributes; IsValid() tells whether that worked.
  HidDevice(const HidServicesTable& hid, std::string path);
  ~HidDevice();  // closes the handle, frees the preparsed data
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  bool IsValid() const { return attributes_read_; }
  const std::string& Path() const { return path_; }
  uint16_t VendorID() const { return vendor_; }
  uint16_t ProductID() const { return product_; }
  uint16_t VersionNumber() const { return version_; }
  bool CheckedOut() const { return checked_out_; }
  bool Plugged() const { return plugged_; }

  // Opens the handle again when it was closed. False when the device cannot
  // be opened (it left).
  bool OpenHandle();
  void CloseHandles();
  bool HasHandle() const { return handle_ != TMHID_INVALID_HANDLE; }

  // FeatureReportByteLength of the capabilities (report id included); 0 when
  // there is no handle or the capabilities cannot be read. The preparsed data
  // is fetched on the first call and kept for the object's life.
  uint16_t FeatureReportLength();

  // HidD_SetFeature / HidD_GetFeature on the handle; false without a handle.
  // After a failure LastError() is its errno (ENODEV without a handle, 0
  // when the module does not tell).
  bool SetFeature(const uint8_t* report, uint32_t length);
  bool GetFeature(uint8_t* report, uint32_t length);
  int LastError() const { return last_error_; }

 private:
  friend class HidCtl;
  bool NoteFailure();  // records the module's errno; always false
  const HidServicesTable& hid_;
  std::string path_;
  TmHidDevice* handle_ = TMHID_INVALID_HANDLE;
  PHIDP_PREPARSED_DATA preparsed_ = nullptr;
  bool attributes_read_ = false;
  uint16_t vendor_ = 0;
  uint16_t product_ = 0;
  uint16_t version_ = 0;
  bool checked_out_ = false;
  bool plugged_ = true;
  int last_error_ = 0;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_HID_DEVICE_H
