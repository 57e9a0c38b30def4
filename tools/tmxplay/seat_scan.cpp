#include "tools/tmxplay/seat_scan.h"

#include <errno.h>
#include <string.h>

#include <cstdio>
#include <filesystem>

#include "device/frame_cipher.h"
#include "device/hid_api.h"
#include "device/supported_devices.h"
#include "platform/hid/sysfs_hidraw.h"
#include "tremmox/utf16.h"

namespace tremmox::tmxplay {
namespace {

constexpr char kHidrawPrefix[] = "/dev/hidraw";

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Device string `index` as UTF-8; "" when the device has none or it is not
// valid UTF-16.
std::string ReadString(const device::HidFunctions& f, TmHidDevice* device, uint32_t index) {
  char16_t buffer[256] = {};
  if (f.HidD_GetIndexedString(device, index, buffer, sizeof buffer - sizeof(char16_t)) == 0) {
    return {};
  }
  std::string text;
  return Utf16ToUtf8(buffer, &text) ? text : std::string();
}

}  // namespace

std::string SeatInfo::Description() const {
  std::string text;
  if (identified) text = Hex4(vendor) + ":" + Hex4(product);
  if (accessible) {
    char firmware[24];
    std::snprintf(firmware, sizeof firmware, "firmware %X.%02X", version >> 8, version & 0xFF);
    text += std::string(text.empty() ? "" : ", ") + firmware;
    text += ", serial " + (serial.empty() ? std::string("(none)") : serial);
  }
  return text;
}

std::string OpenErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied; install the seat's udev rule (see the README), then "
             "plug the seat in again or run 'sudo udevadm trigger'";
    case ENOENT:
    case ENODEV:
      return "the seat has gone (unplugged while it was being asked)";
    case ETIMEDOUT:
      return "the seat did not answer in time; plug it in again";
    case EBUSY:
      return "the seat is busy (held by another program)";
    default:
      return std::string("it cannot be opened: ") + strerror(error);
  }
}

SeatScan::SeatScan() : module_(device::HidModule::ModuleName()) {
  if (!module_.loaded()) {
    error_ = "the HID services module " + device::HidModule::ModuleName() +
             " cannot be loaded: " + module_.error();
  } else if (!module_.functions().Complete()) {
    error_ = "the HID services module " + device::HidModule::ModuleName() +
             " lacks some of its functions; reinstall it";
  }
}

bool SeatScan::usable() const { return error_.empty(); }

SeatInfo SeatScan::Describe(const char* path) {
  const device::HidFunctions& f = module_.functions();
  SeatInfo seat;
  seat.path = path;
  TmHidDevice* device = f.TmHid_Open(path);
  if (device == TMHID_INVALID_HANDLE) {
    const int error = f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0;
    seat.problem = OpenErrorText(error);
    // The module's own words for a seat refused for lack of permission name
    // the installed udev rule; prefer them, without the path the list shows.
    const std::string text = device::AccessProblemOfFailedOpen(f);
    if (!text.empty()) {
      const std::string prefix = seat.path + ": ";
      seat.problem = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }
    // sysfs tells a hidraw node's identity without opening it.
    if (seat.path.rfind(kHidrawPrefix, 0) == 0) {
      hid::HidrawSysfsInfo info;
      const std::string name = std::filesystem::path(seat.path).filename().string();
      if (hid::ReadHidrawSysfs(hid::SysfsRoot(), name, &info) == 0) {
        seat.identified = true;
        seat.vendor = info.vendor;
        seat.product = info.product;
      }
    }
    return seat;
  }
  seat.accessible = true;
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (f.HidD_GetAttributes(device, &attributes) != 0) {
    seat.identified = true;
    seat.vendor = attributes.VendorID;
    seat.product = attributes.ProductID;
    seat.version = attributes.VersionNumber;
  }
  PHIDP_PREPARSED_DATA data = nullptr;
  HIDP_CAPS caps{};
  const bool capsRead = f.HidD_GetPreparsedData(device, &data) != 0 &&
                        f.HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
  if (data != nullptr) f.HidD_FreePreparsedData(data);
  seat.answered = seat.identified && capsRead;
  if (!seat.identified || !capsRead) {
    seat.problem = "the seat does not answer; plug it in again";
  } else if (!device::ReportLengthUsable(caps.OutputReportByteLength)) {
    seat.outputLength = caps.OutputReportByteLength;
    seat.problem = "its output report of " +
                   std::to_string(caps.OutputReportByteLength) + " bytes does not carry a frame (" +
                   std::to_string(device::kMinOutputReportLength) + " to " +
                   std::to_string(device::kMaxOutputReportLength) + " bytes)";
  } else {
    seat.outputLength = caps.OutputReportByteLength;
  }
  if (seat.identified && device::IsSupportedDevice(seat.vendor, seat.product)) {
    seat.serial = ReadString(f, device, 5) + ReadString(f, device, 6);
  }
  f.TmHid_Close(device);
  return seat;
}

std::vector<SeatInfo> SeatScan::List() {
  std::vector<SeatInfo> seats;
  if (!usable()) return seats;
  const device::HidFunctions& f = module_.functions();
  TmHidDeviceList* list = f.TmHid_EnumeratePresent();
  if (list == nullptr) return seats;
  const uint32_t count = f.TmHid_DeviceListCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    const char* path = f.TmHid_DeviceListPath(list, i);
    if (path == nullptr) continue;
    SeatInfo seat = Describe(path);
    // Another HID device (a keyboard, a mouse) is no concern of ours; one
    // whose identity is unknown may be the seat and is kept.
    if (seat.identified && !device::IsSupportedDevice(seat.vendor, seat.product)) continue;
    seats.push_back(std::move(seat));
  }
  f.TmHid_FreeDeviceList(list);
  return seats;
}

std::string SeatScan::Silence(const SeatInfo& seat) {
  if (!seat.usable()) return seat.path + ": " + seat.problem;
  const device::HidFunctions& f = module_.functions();
  TmHidDevice* device = f.TmHid_Open(seat.path.c_str());
  if (device == TMHID_INVALID_HANDLE) {
    return seat.path + ": " +
           OpenErrorText(f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0);
  }
  // Zones 1 to 6 all 0; the filler bytes stay 0 too, as nothing is hidden.
  const device::Frame wire = device::EncipherFrame(device::Frame{});
  uint32_t written = 0;
  const bool sent = f.TmHid_Write(device, wire.data(), seat.outputLength, &written) != 0;
  const int error = sent ? 0 : (f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0);
  f.TmHid_Close(device);
  if (!sent) return seat.path + ": the frame was not taken: " + strerror(error);
  if (written != seat.outputLength) {
    return seat.path + ": the seat took only " + std::to_string(written) + " of " +
           std::to_string(seat.outputLength) + " bytes";
  }
  return {};
}

std::optional<SeatInfo> SeatTheLibraryPicks(const std::vector<SeatInfo>& seats) {
  for (const SeatInfo& seat : seats) {
    if (seat.answered) return seat;  // even one whose report it then refuses
  }
  return std::nullopt;
}

}  // namespace tremmox::tmxplay
