// HidApi: the bound HID services and the serial number of the seat found
// last. It finds a supported seat among the present HID interfaces, opens it,
// and reads its serial number (strings 5 and 6 of the device, joined).
//
// Thread rules: every call may be made from any thread. The serial cache,
// which every search rewrites, has a lock of its own that is held only
// while the cache is copied, never across device I/O; so concurrent searches
// never wait for each other here. The bound entries are written only at
// construction.
#ifndef TREMMOX_DEVICE_HID_API_H
#define TREMMOX_DEVICE_HID_API_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/hid_functions.h"
#include "device/hid_module.h"

namespace tremmox::device {

constexpr uint32_t kSerialCacheBytes = 512;
constexpr uint32_t kSerialScratchUnits = 512;  // UTF-16 units

class HidApi {
 public:
  // Loads the module named by HidModule::ModuleName() and binds it.
  static HidApi Bind();
  // Uses `module`'s entries; an incomplete table counts as no module.
  explicit HidApi(HidModule module);
  // Uses entries given directly (a test double); no module is loaded.
  explicit HidApi(const HidFunctions& functions);
  HidApi(HidApi&&) = default;
  HidApi& operator=(HidApi&&) = default;

  // True when the module is loaded and every entry a search calls is bound.
  bool usable() const { return functions_.HidD_GetAttributes != nullptr; }
  const HidModule* module() const { return module_ ? &*module_ : nullptr; }

  // Walks the present HID interfaces in enumeration order and opens the
  // first whose vendor/product pair is supported and whose capabilities can
  // be read. On success: writes its path into `path` (at most capacity - 1
  // bytes and a terminator, the rest zero-filled) and its
  // OutputReportByteLength into *reportLength, refreshes the serial cache and
  // returns the open handle, which the caller owns and closes. A device whose
  // report is too long is still returned; refusing it is the caller's call.
  // Returns TMHID_INVALID_HANDLE and writes no out-parameter when nothing is
  // found, when the services are not usable, or when `path` or
  // `reportLength` is null; the serial cache is then emptied, except for the
  // last three causes. Interfaces that cannot be opened or answered are
  // passed over; a seat passed over for lack of permission is remembered in
  // accessProblem(). Blocks while each interface is opened and asked.
  TmHidDevice* FindDevice(char* path, uint32_t capacity, uint32_t* reportLength);

  // Why the last search to end passed over a seat that is present: the
  // module's words for the first seat it was not allowed to open
  // ("/dev/hidraw3: permission denied; install the udev rule ..."). Empty
  // when that search met no such seat, or the module gives no text. Searches
  // may run on several threads at once; each publishes its finding when it
  // ends, under the same small lock as the serial cache.
  std::string accessProblem() const;

  // Refreshes the serial cache from strings 5 and 6 of the open device. When
  // either string cannot be read the cache keeps its earlier contents; a
  // character above 0xFF empties it.
  void ReadSerialNumber(TmHidDevice* device);

  // Copies the cached serial number (searching once when the cache is
  // empty; that search's handle is closed and no engine member is touched)
  // into `dest`, zero-filling the rest up to `capacity`. False, with `dest`
  // untouched, when the serial number does not fit with its terminator or
  // none can be had. A cached number is returned without asking the device.
  bool CopySerialNumber(char* dest, uint32_t capacity);

  // One output report. True when the call succeeded; *written tells how many
  // bytes the device took. On failure *error holds the module's reason
  // (an errno value, 0 when unknown).
  bool Write(TmHidDevice* device, const uint8_t* report, uint32_t length, uint32_t* written,
             int* error);
  // Closes a handle; TMHID_INVALID_HANDLE is ignored.
  void Close(TmHidDevice* device);

  std::string serialCache() const;

 private:
  void PublishAccessProblem(const std::string& problem);
  void ClearSerialCache();

  std::optional<HidModule> module_;
  HidFunctions functions_;
  // Guards serialCache_ and accessProblem_ (held for a copy only; in a
  // unique_ptr so that the table stays movable).
  std::unique_ptr<std::mutex> serialMutex_ = std::make_unique<std::mutex>();
  char serialCache_[kSerialCacheBytes] = {};
  std::string accessProblem_;
};

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_HID_API_H
