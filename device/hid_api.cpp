/*
 * Finds and opens the first supported seat through a bound table of HID entries, and caches its
 * serial number and any permission problem met on the way. FindDevice drives the search and reads
 * the serial number of the device it returns. CopySerialNumber reads the cache and runs one
 * throwaway search when the cache is empty. The cache and the problem text share one mutex, taken
 * only for short copies; device calls run without it.
 */
#include "device/hid_api.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "device/supported_devices.h"

namespace tremmox::device {
namespace {

// Length of a zero-terminated UTF-16 string within `units` elements.
uint32_t BoundedLength(const char16_t* s, uint32_t units) {
  uint32_t n = 0;
  while (n < units && s[n] != u'\0') ++n;
  return n;
}

}  // namespace

HidApi HidApi::Bind() { return HidApi(HidModule(HidModule::ModuleName())); }

HidApi::HidApi(HidModule module) : module_(std::move(module)) {
  // An incomplete table leaves functions_ all null, so usable() is false, while the module is
  // still kept for module() and its error.
  if (module_->functions().Complete()) functions_ = module_->functions();
}

HidApi::HidApi(const HidFunctions& functions) {
  if (functions.Complete()) functions_ = functions;
}

TmHidDevice* HidApi::FindDevice(char* path, uint32_t capacity, uint32_t* reportLength) {
  if (!usable() || path == nullptr || reportLength == nullptr) return TMHID_INVALID_HANDLE;
  const HidFunctions& f = functions_;

  // Only the first interface that cannot be opened fills it, so the text names the first seat
  // refused.
  std::string problem;  // published when the search ends
  GUID hidGuid{};
  f.HidD_GetHidGuid(&hidGuid);
  TmHidDeviceList* list = f.TmHid_EnumeratePresent();
  if (list == nullptr) {
    // Publishes the empty `problem`, which erases any text left by an earlier search.
    ClearSerialCache();
    PublishAccessProblem(problem);
    return TMHID_INVALID_HANDLE;
  }
  const uint32_t count = f.TmHid_DeviceListCount(list);
  for (uint32_t index = 0; index < count; ++index) {
    const char* interfacePath = f.TmHid_DeviceListPath(list, index);
    if (interfacePath == nullptr) continue;
    TmHidDevice* device = f.TmHid_Open(interfacePath);
    if (device == TMHID_INVALID_HANDLE) {
      if (problem.empty()) problem = hid::SeatAccessProblem(functions_);
      continue;
    }

    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(HIDD_ATTRIBUTES);
    bool accepted = f.HidD_GetAttributes(device, &attributes) != 0 &&
                    IsSupportedDevice(attributes.VendorID, attributes.ProductID);
    HIDP_CAPS caps{};
    if (accepted) {
      PHIDP_PREPARSED_DATA preparsed = nullptr;
      accepted = f.HidD_GetPreparsedData(device, &preparsed) != 0 && preparsed != nullptr;
      if (accepted) {
        accepted = f.HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        // Freed whether or not the capabilities could be read.
        f.HidD_FreePreparsedData(preparsed);
      }
    }
    if (!accepted) {
      // Each rejected handle is closed before the next interface, so at most one handle of this
      // search is open at a time.
      f.TmHid_Close(device);
      continue;
    }

    *reportLength = caps.OutputReportByteLength;
    if (capacity > 0) {
      // Room for a terminator: a 30-byte path into a 16-byte buffer copies 15 bytes and zeroes the
      // last one. With capacity 0 the path is not written, but the device is still returned.
      const size_t n = std::min<size_t>(std::strlen(interfacePath), capacity - 1);
      std::memcpy(path, interfacePath, n);
      std::memset(path + n, 0, capacity - n);
    }
    ReadSerialNumber(device);
    // Freed only after the path is copied, because interfacePath points into the list.
    f.TmHid_FreeDeviceList(list);
    PublishAccessProblem(problem);
    return device;
  }
  f.TmHid_FreeDeviceList(list);
  ClearSerialCache();
  PublishAccessProblem(problem);
  return TMHID_INVALID_HANDLE;
}

void HidApi::PublishAccessProblem(const std::string& problem) {
  std::lock_guard lock(*serialMutex_);
  accessProblem_ = problem;
}

std::string HidApi::accessProblem() const {
  std::lock_guard lock(*serialMutex_);
  return accessProblem_;
}

void HidApi::ClearSerialCache() {
  std::lock_guard lock(*serialMutex_);
  serialCache_[0] = '\0';
}

std::string HidApi::serialCache() const {
  std::lock_guard lock(*serialMutex_);
  return serialCache_;
}

void HidApi::ReadSerialNumber(TmHidDevice* device) {
  // Zero-filled, so that a string the device leaves unterminated still ends.
  char16_t scratch[kSerialScratchUnits + 1] = {};
  // As the seat's services were designed: 512 bytes for string 5, then the
  // rest for string 6 right behind it. Both lengths stay inside the buffer.
  if (functions_.HidD_GetIndexedString(device, 5, scratch, kSerialScratchUnits) == 0) return;
  // String 5 is measured only within the first 256 units and cut there, so string 6 always has at
  // least 256 units. A 10-unit string 5, for example, puts string 6 at scratch + 10 with 502 units
  // to fill.
  const uint32_t first = BoundedLength(scratch, kSerialScratchUnits / 2);
  scratch[first] = u'\0';
  if (functions_.HidD_GetIndexedString(device, 6, scratch + first,
                                       kSerialScratchUnits - first) == 0) {
    return;
  }
  // The extra zeroed element at index 512 keeps this measure within the buffer.
  const uint32_t total = BoundedLength(scratch, kSerialScratchUnits);

  // Each character up to 0xFF becomes the byte of the same value; any other
  // character makes the number unusable.
  char converted[kSerialCacheBytes] = {};
  // At most 511 characters are copied, so converted always ends in a zero.
  const uint32_t n = std::min(total, kSerialCacheBytes - 1);
  for (uint32_t i = 0; i < n; ++i) {
    if (scratch[i] > 0xFF) {
      ClearSerialCache();
      return;
    }
    converted[i] = static_cast<char>(scratch[i]);
  }
  std::lock_guard lock(*serialMutex_);
  // The whole array is copied, so its trailing zeros also erase the tail of a longer earlier
  // serial number.
  std::memcpy(serialCache_, converted, sizeof serialCache_);
}

bool HidApi::CopySerialNumber(char* dest, uint32_t capacity) {
  std::string serial = serialCache();
  // Needs room for the terminator: capacity 8 takes up to 7 characters, and capacity 0 refuses
  // even an empty serial.
  if (serial.size() >= capacity) return false;
  if (serial.empty()) {
    char scratchPath[1024];
    uint32_t scratchLength = 0;
    // The search's handle is closed at once; the search also rewrites accessProblem().
    Close(FindDevice(scratchPath, sizeof scratchPath, &scratchLength));
    serial = serialCache();
    if (serial.empty() || serial.size() >= capacity) return false;
  }
  std::memcpy(dest, serial.data(), serial.size());
  std::memset(dest + serial.size(), 0, capacity - serial.size());
  return true;
}

bool HidApi::Write(TmHidDevice* device, const uint8_t* report, uint32_t length, uint32_t* written,
                   int* error) {
  *written = 0;
  *error = 0;
  if (!usable() || device == TMHID_INVALID_HANDLE) return false;
  // A non-zero result counts as success even when fewer bytes were taken; the caller compares
  // *written.
  if (functions_.TmHid_Write(device, report, length, written) != 0) return true;
  // The error entry is optional, so *error stays 0 when it is unbound.
  if (functions_.TmHid_LastError != nullptr) *error = functions_.TmHid_LastError();
  return false;
}

void HidApi::Close(TmHidDevice* device) {
  if (device != TMHID_INVALID_HANDLE && usable()) functions_.TmHid_Close(device);
}

}  // namespace tremmox::device
