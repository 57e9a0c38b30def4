// The exported entry points of libtremmox-hid.so. Each checks its arguments
// once, takes the handle's lock, calls the backend, and records the reason of
// a failure for TmHid_LastError. No exception leaves an entry point.
#include "platform/hid/hid_services.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/change_monitor.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hidraw_device.h"
#include "platform/hid/last_error.h"
#include "platform/hid/seatsim_device.h"

// extern "C" keeps each name unmangled, so dlsym finds it under exactly the name in
// hid_services.h, and default visibility keeps the symbol exported whatever the default visibility
// of the build.
#define TMHID_EXPORT extern "C" __attribute__((visibility("default")))

using tremmox::hid::DeviceIdentity;
using tremmox::hid::ReportCaps;
using tremmox::hid::SetLastError;

// paths and identities grow together, one entry each per interface, so an index that is checked
// against paths is also valid for identities.
struct TmHidDeviceList {
  std::vector<std::string> paths;
  // Identities the enumeration already learnt, by index (virtual seats);
  // hidraw nodes are read from sysfs when asked.
  std::vector<std::optional<DeviceIdentity>> identities;
};

// Parsed capabilities handed out by HidD_GetPreparsedData. The tag lets
// HidP_GetCaps and HidD_FreePreparsedData refuse a pointer that is not one.
struct TmHidPreparsedData {
  static constexpr uint32_t kTag = 0x50524550;  // "PREP"
  uint32_t tag = kTag;
  ReportCaps caps;
};

namespace {

// {4D1E55B2-F16F-11CF-88CB-001111000030}: the interface class of HID devices.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Runs `body` and turns an escaping exception into a recorded failure.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) {
  // Failures the body itself detects call SetLastError and return the failure value directly; only
  // an escaping exception reaches the catches below, which record ENOMEM for an allocation failure
  // and EIO for anything else, so nothing unwinds across the C ABI.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ENOMEM);
  } catch (...) {
    SetLastError(EIO);
  }
  return failure;
}

// Returns 0 so that a BOOLEAN entry point can record its reason and fail in one statement: return
// Fail(EINVAL).
BOOLEAN Fail(int error) {
  SetLastError(error);
  return 0;
}

// The text of a failed open: the path, the reason, and for a seat whose node
// the user may not open, the way to fix it (users of other HID software lose
// hours to a silent "no device" here).
std::string OpenFailureText(const std::string& path, int error, bool hidraw) {
  // The GNU strerror_r returns its text, which may be a static string rather than `words`, so its
  // return value is used, not the buffer.
  if (error != EACCES && error != EPERM) {
    char words[256];
    return path + ": " + strerror_r(error, words, sizeof words);
  }
  std::string text = path + ": permission denied";
  // Only a hidraw node that is a seat gets the udev hint; SeatAccessProblem in hid_binding.h looks
  // for TMHID_UDEV_RULE_NAME in this text, so other refused devices must not carry it.
  if (hidraw && tremmox::hid::HidrawNodeIsSeat(path)) {
    text += "; install the udev rule " TMHID_UDEV_RULE_NAME
            " (it comes with the installation), then plug the seat in again or run"
            " \"udevadm trigger\"";
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Enumeration

TMHID_EXPORT TmHidDeviceList* TmHid_EnumeratePresent(void) {
  // The list is held by unique_ptr until the end, so an exception partway through enumeration
  // frees it; release() hands ownership to the caller, who frees it with TmHid_FreeDeviceList.
  return Guarded<TmHidDeviceList*>(nullptr, [] {
    auto list = std::make_unique<TmHidDeviceList>();
    for (auto& path : tremmox::hid::EnumerateHidrawPaths()) {
      // A path of TMHID_MAX_PATH bytes or more, e.g. 260, is dropped here, so every listed path
      // fits TmHidChange::path and passes TmHid_Open's length check.
      if (path.size() >= TMHID_MAX_PATH) continue;
      list->paths.push_back(std::move(path));
      // An empty optional: the identity of a hidraw node is read from sysfs when
      // TmHid_DeviceListAttributes asks for it.
      list->identities.emplace_back();
    }
    for (auto& seat : tremmox::hid::EnumerateSeatsimSeats()) {
      if (seat.path.size() >= TMHID_MAX_PATH) continue;
      list->paths.push_back(std::move(seat.path));
      list->identities.emplace_back(seat.identity);
    }
    return list.release();
  });
}

TMHID_EXPORT uint32_t TmHid_DeviceListCount(const TmHidDeviceList* list) {
  if (list == nullptr) {
    SetLastError(EINVAL);
    return 0;
  }
  return static_cast<uint32_t>(list->paths.size());
}

TMHID_EXPORT const char* TmHid_DeviceListPath(const TmHidDeviceList* list, uint32_t index) {
  if (list == nullptr || index >= list->paths.size()) {
    SetLastError(EINVAL);
    return nullptr;
  }
  return list->paths[index].c_str();
}

TMHID_EXPORT BOOLEAN TmHid_DeviceListAttributes(const TmHidDeviceList* list, uint32_t index,
                                                HIDD_ATTRIBUTES* attributes) {
  // Every argument check happens before anything is read, so on failure *attributes stays
  // untouched.
  if (list == nullptr || index >= list->paths.size() || attributes == nullptr ||
      attributes->Size < sizeof(HIDD_ATTRIBUTES))
    return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    DeviceIdentity identity;
    // A seat's identity comes from the snapshot. A hidraw node's is read at this call, so it can
    // fail with ENOENT or EIO when the device has left since the enumeration.
    if (list->identities[index]) {
      identity = *list->identities[index];
    } else if (const int error = tremmox::hid::ReadHidrawIdentity(list->paths[index], &identity)) {
      return Fail(error);
    }
    attributes->VendorID = identity.vendor;
    attributes->ProductID = identity.product;
    attributes->VersionNumber = identity.version;
    return 1;
  });
}

TMHID_EXPORT void TmHid_FreeDeviceList(TmHidDeviceList* list) { delete list; }

// ---------------------------------------------------------------------------
// Open, write, close

TMHID_EXPORT TmHidDevice* TmHid_Open(const char* path) {
  // Guarded, because building the std::string below can throw.
  return Guarded<TmHidDevice*>(nullptr, [&]() -> TmHidDevice* {
    if (path == nullptr || path[0] == '\0') {
      SetLastError(EINVAL);
      return nullptr;
    }
    const size_t length = std::strlen(path);
    // A length equal to TMHID_MAX_PATH is refused as well, which matches the filter in
    // TmHid_EnumeratePresent.
    if (length >= TMHID_MAX_PATH) {
      SetLastError(ENAMETOOLONG);
      return nullptr;
    }
    std::unique_ptr<TmHidDevice> device;
    const std::string text(path, length);
    // The path's form chooses the backend; only a hidraw failure may get the udev hint in
    // OpenFailureText.
    const bool virtualSeat = tremmox::hid::IsSeatsimPath(text);
    const int error = virtualSeat ? tremmox::hid::OpenSeatsimDevice(text, &device)
                                  : tremmox::hid::OpenHidrawDevice(text, &device);
    if (error != 0) {
      SetLastError(error, OpenFailureText(text, error, !virtualSeat));
      return nullptr;
    }
    // The caller owns the handle; TmHid_Close deletes it through TmHidDevice's virtual destructor,
    // so the backend's own cleanup runs.
    return device.release();
  });
}

TMHID_EXPORT BOOLEAN TmHid_Write(TmHidDevice* device, const void* report, uint32_t length,
                                 uint32_t* written) {
  // Zeroed before the argument checks, so that *written is 0 after every failure, a bad argument
  // included.
  if (written != nullptr) *written = 0;
  if (device == nullptr || report == nullptr || length == 0) return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    // Holding the handle's lock serialises this write with every other call on the same handle
    // from other threads.
    std::lock_guard<std::mutex> hold(device->lock);
    uint32_t taken = 0;
    if (const int error = device->Write(static_cast<const uint8_t*>(report), length, &taken))
      return Fail(error);
    // *written is only set after the backend succeeded; a short write still returns 1.
    if (written != nullptr) *written = taken;
    return 1;
  });
}

// Deleting null does nothing, so TMHID_INVALID_HANDLE is accepted.
TMHID_EXPORT void TmHid_Close(TmHidDevice* device) { delete device; }

TMHID_EXPORT int TmHid_LastError(void) { return tremmox::hid::LastError(); }

TMHID_EXPORT const char* TmHid_LastErrorText(void) { return tremmox::hid::LastErrorText(); }

// ---------------------------------------------------------------------------
// Services named like the system HID library's

TMHID_EXPORT void HidD_GetHidGuid(GUID* guid) {
  // The function returns void, so a bad argument can only be reported through TmHid_LastError.
  if (guid == nullptr) {
    SetLastError(EINVAL);
    return;
  }
  *guid = kHidInterfaceClass;
}

TMHID_EXPORT BOOLEAN HidD_GetAttributes(TmHidDevice* device, HIDD_ATTRIBUTES* attributes) {
  if (device == nullptr || attributes == nullptr || attributes->Size < sizeof(HIDD_ATTRIBUTES))
    return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    std::lock_guard<std::mutex> hold(device->lock);
    DeviceIdentity identity;
    if (const int error = device->GetIdentity(&identity)) return Fail(error);
    attributes->VendorID = identity.vendor;
    attributes->ProductID = identity.product;
    attributes->VersionNumber = identity.version;
    return 1;
  });
}

TMHID_EXPORT BOOLEAN HidD_GetPreparsedData(TmHidDevice* device, PHIDP_PREPARSED_DATA* data) {
  if (device == nullptr || data == nullptr) return Fail(EINVAL);
  // The block is allocated before the lock is taken. When GetCaps fails, unique_ptr frees it and
  // *data is left untouched.
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    auto parsed = std::make_unique<TmHidPreparsedData>();
    {
      std::lock_guard<std::mutex> hold(device->lock);
      if (const int error = device->GetCaps(&parsed->caps)) return Fail(error);
    }
    *data = parsed.release();
    return 1;
  });
}

TMHID_EXPORT BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
  // The tag check refuses null and any pointer that HidD_GetPreparsedData did not hand out.
  if (data == nullptr || data->tag != TmHidPreparsedData::kTag) return Fail(EINVAL);
  data->tag = 0;  // a second free of the same block is refused while it still reads so
  delete data;
  return 1;
}

TMHID_EXPORT NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) {
  if (data == nullptr || caps == nullptr || data->tag != TmHidPreparsedData::kTag) {
    SetLastError(EINVAL);
    return HIDP_STATUS_INVALID_PREPARSED_DATA;
  }
  // Value-initialised, so Reserved and every field not set below are zero.
  HIDP_CAPS result{};
  result.Usage = data->caps.usage;
  result.UsagePage = data->caps.usage_page;
  result.InputReportByteLength = data->caps.input_length;
  result.OutputReportByteLength = data->caps.output_length;
  result.FeatureReportByteLength = data->caps.feature_length;
  *caps = result;
  return HIDP_STATUS_SUCCESS;
}

TMHID_EXPORT BOOLEAN HidD_GetIndexedString(TmHidDevice* device, uint32_t index, void* buffer,
                                           uint32_t length) {
  if (device == nullptr || buffer == nullptr) return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    std::u16string text;
    {
      std::lock_guard<std::mutex> hold(device->lock);
      if (const int error = device->GetIndexedString(index, &text)) return Fail(error);
    }
    // The terminator must fit as well.
    const uint64_t needed = (static_cast<uint64_t>(text.size()) + 1) * sizeof(char16_t);
    if (needed > length) return Fail(EMSGSIZE);
    // c_str() supplies the terminating zero char16_t, which is included in `needed`.
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
    return 1;
  });
}

TMHID_EXPORT BOOLEAN HidD_SetFeature(TmHidDevice* device, const void* report, uint32_t length) {
  if (device == nullptr || report == nullptr || length == 0) return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    std::lock_guard<std::mutex> hold(device->lock);
    if (const int error = device->SetFeature(static_cast<const uint8_t*>(report), length))
      return Fail(error);
    return 1;
  });
}

TMHID_EXPORT BOOLEAN HidD_GetFeature(TmHidDevice* device, void* report, uint32_t length) {
  if (device == nullptr || report == nullptr || length == 0) return Fail(EINVAL);
  return Guarded<BOOLEAN>(0, [&]() -> BOOLEAN {
    // The backend fills a copy, so that a failure leaves the caller's buffer
    // as it was.
    std::vector<uint8_t> answer(static_cast<const uint8_t*>(report),
                                static_cast<const uint8_t*>(report) + length);
    {
      std::lock_guard<std::mutex> hold(device->lock);
      // The copy keeps byte 0, the report identifier that the backend sends; the lock is held only
      // around the backend call.
      if (const int error = device->GetFeature(answer.data(), length)) return Fail(error);
    }
    // The caller's buffer is written only after the backend succeeded, and with all `length`
    // bytes.
    std::memcpy(report, answer.data(), length);
    return 1;
  });
}

// ---------------------------------------------------------------------------
// Device-change notification

TMHID_EXPORT TmHidMonitor* TmHid_MonitorOpen(void) {
  return Guarded<TmHidMonitor*>(nullptr, []() -> TmHidMonitor* {
    std::unique_ptr<TmHidMonitor> monitor;
    // Open fails only when no source at all can be watched; a monitor with some sources working
    // still opens.
    if (const int error = TmHidMonitor::Open(&monitor)) {
      SetLastError(error);
      return nullptr;
    }
    return monitor.release();
  });
}

// -1 marks the failure, since it can never be a descriptor.
TMHID_EXPORT int TmHid_MonitorFd(const TmHidMonitor* monitor) {
  if (monitor == nullptr) {
    SetLastError(EINVAL);
    return -1;
  }
  return monitor->fd();
}

TMHID_EXPORT int TmHid_MonitorNext(TmHidMonitor* monitor, TmHidChange* change) {
  if (monitor == nullptr || change == nullptr) {
    SetLastError(EINVAL);
    return 0;
  }
  // Next takes the monitor's own lock; only an exception from it makes the result 0 here with a
  // recorded reason.
  return Guarded<int>(0, [&] { return monitor->Next(change) ? 1 : 0; });
}

// Deleting null does nothing, so a null monitor is accepted; the descriptors are owned by the
// monitor and go with it.
TMHID_EXPORT void TmHid_MonitorClose(TmHidMonitor* monitor) { delete monitor; }
