/*
 * Finds HID devices through the HID services module's function table, keeps those that are or may
 * be supported seats, and describes each one: whether it opens, its identifiers, firmware version,
 * output report length and serial, and why it cannot be played on. The constructor loads and binds
 * the module once and records any error in error_. List checks usable() and then calls Describe
 * for each enumerated entry; Describe opens the device and closes it again. Silence reopens a seat
 * that List found usable and writes one enciphered zero frame. OpenErrorText turns errno values
 * into remedies for both paths.
 */
#include "tools/tmxplay/seat_scan.h"

#include <errno.h>
#include <string.h>

#include <cstdio>

#include "device/frame_cipher.h"
#include "tremmox/seat_ids.h"
#include "tremmox/utf16.h"

namespace tremmox::tmxplay {
namespace {

constexpr char kHidrawPrefix[] = "/dev/hidraw";

// Four zero-padded upper-case hex digits, e.g. 0x2D gives "002D".
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Device string `index` as UTF-8; "" when the device has none or it is not
// valid UTF-16.
std::string ReadString(const hid::HidBinding& f, TmHidDevice* device, uint32_t index) {
  char16_t buffer[256] = {};
  // The length passed is the buffer's size in bytes less one char16_t, so the zeroed last element
  // stays a terminator even when the device fills the rest.
  if (f.HidD_GetIndexedString(device, index, buffer, sizeof buffer - sizeof(char16_t)) == 0) {
    return {};
  }
  std::string text;
  // Invalid UTF-16 gives "" rather than a partly converted text.
  return Utf16ToUtf8(buffer, &text) ? text : std::string();
}

bool IsSeat(uint16_t vendor, uint16_t product) { return TmSeat_IsSupported(vendor, product) != 0; }

// Both bounds are inclusive; a length outside them makes Describe record a problem but still keep
// the seat.
bool ReportLengthUsable(uint32_t length) {
  return length >= TMSEAT_MIN_OUTPUT_REPORT_LENGTH && length <= TMSEAT_MAX_OUTPUT_REPORT_LENGTH;
}

// What seats and silence call; TmHid_DeviceListAttributes, TmHid_LastError
// and TmHid_LastErrorText are optional (without them, less is told).
std::string MissingForScan(const hid::HidBinding& hid) {
  using E = hid::HidEntry;
  // An empty result means every entry needed for listing and silencing is bound; the constructor
  // relies on that.
  return hid.Missing({E::TmHid_EnumeratePresent, E::TmHid_DeviceListCount, E::TmHid_DeviceListPath,
                      E::TmHid_FreeDeviceList, E::TmHid_Open, E::TmHid_Write, E::TmHid_Close,
                      E::HidD_GetAttributes, E::HidD_GetPreparsedData, E::HidD_FreePreparsedData,
                      E::HidP_GetCaps, E::HidD_GetIndexedString});
}

}  // namespace

std::string SeatInfo::Description() const {
  std::string text;
  // Parts appear only as far as they are known: identifiers once identified, firmware and serial
  // once opened. A device that neither opened nor was identified gives "".
  if (identified) text = Hex4(vendor) + ":" + Hex4(product);
  if (accessible) {
    char firmware[24];
    // High byte in hex, then the low byte as two hex digits: version 0x0223 gives "firmware 2.23".
    std::snprintf(firmware, sizeof firmware, "firmware %X.%02X", version >> 8, version & 0xFF);
    text += std::string(text.empty() ? "" : ", ") + firmware;
    text += ", serial " + (serial.empty() ? std::string("(none)") : serial);
  }
  return text;
}

std::string OpenErrorText(int error) {
  // EACCES and EPERM share one text, as do ENOENT and ENODEV; any other value, including 0 when no
  // error code is available, falls through to strerror.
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

SeatScan::SeatScan() {
  const std::string name = hid::HidModuleName();
  std::string why;
  void* module = hid::OpenHidModule(name, &why);
  // On failure error_ is set and hid_ stays unbound; usable() is the only gate that later calls
  // check.
  if (module == nullptr) {
    error_ = "the HID services module " + name + " cannot be loaded: " + why;
    return;
  }
  hid_ = hid::BindHidModule(module);
  if (!MissingForScan(hid_).empty()) {
    error_ = "the HID services module " + name + " lacks some of its functions; reinstall it";
  }
}

bool SeatScan::usable() const { return error_.empty(); }

// The caller has already skipped entries with a null path. A device that will not open returns
// early with accessible false.
SeatInfo SeatScan::Describe(TmHidDeviceList* list, uint32_t index) {
  const hid::HidBinding& f = hid_;
  SeatInfo seat;
  const char* path = f.TmHid_DeviceListPath(list, index);
  seat.path = path;
  TmHidDevice* device = f.TmHid_Open(path);
  if (device == TMHID_INVALID_HANDLE) {
    // Without the optional TmHid_LastError the code is 0 and the text comes from the default case.
    const int error = f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0;
    seat.problem = OpenErrorText(error);
    // The module's own words for a seat refused for lack of permission name
    // the installed udev rule; prefer them, without the path the list shows.
    const std::string text = hid::SeatAccessProblem(f);
    if (!text.empty()) {
      const std::string prefix = seat.path + ": ";
      // Strips a leading "<path>: ", e.g. "/dev/hidraw3: permission denied…" becomes "permission
      // denied…"; a text without that prefix is kept whole.
      seat.problem = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }
    // The module tells a hidraw node's identity without opening it.
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // Identifiers from the list are tried only for hidraw paths and only when the optional entry
    // is bound; otherwise the seat stays unidentified and List keeps it.
    if (seat.path.rfind(kHidrawPrefix, 0) == 0 && f.TmHid_DeviceListAttributes != nullptr &&
        f.TmHid_DeviceListAttributes(list, index, &attributes) != 0) {
      seat.identified = true;
      seat.vendor = attributes.VendorID;
      seat.product = attributes.ProductID;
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
  // The preparsed data is freed whenever it was handed out, even when reading the caps from it
  // then failed.
  PHIDP_PREPARSED_DATA data = nullptr;
  HIDP_CAPS caps{};
  const bool capsRead = f.HidD_GetPreparsedData(device, &data) != 0 &&
                        f.HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
  if (data != nullptr) f.HidD_FreePreparsedData(data);
  // answered needs both identifiers and caps; an out-of-range report length still counts as
  // answered, which SeatTheLibraryPicks depends on.
  seat.answered = seat.identified && capsRead;
  if (!seat.identified || !capsRead) {
    seat.problem = "the seat does not answer; plug it in again";
  } else if (!ReportLengthUsable(caps.OutputReportByteLength)) {
    // The length is recorded even when it is out of range, so the listing can show the real
    // length.
    seat.outputLength = caps.OutputReportByteLength;
    seat.problem = "its output report of " +
                   std::to_string(caps.OutputReportByteLength) + " bytes does not carry a frame (" +
                   std::to_string(TMSEAT_MIN_OUTPUT_REPORT_LENGTH) + " to " +
                   std::to_string(TMSEAT_MAX_OUTPUT_REPORT_LENGTH) + " bytes)";
  } else {
    seat.outputLength = caps.OutputReportByteLength;
  }
  if (seat.identified && IsSeat(seat.vendor, seat.product)) {
    // Strings 5 and 6 are concatenated, and read only for supported seats; either one may
    // contribute "".
    seat.serial = ReadString(f, device, 5) + ReadString(f, device, 6);
  }
  f.TmHid_Close(device);
  return seat;
}

std::vector<SeatInfo> SeatScan::List() {
  std::vector<SeatInfo> seats;
  // An unbound module, or an enumeration that returns null, gives an empty list.
  if (!usable()) return seats;
  const hid::HidBinding& f = hid_;
  TmHidDeviceList* list = f.TmHid_EnumeratePresent();
  if (list == nullptr) return seats;
  const uint32_t count = f.TmHid_DeviceListCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    if (f.TmHid_DeviceListPath(list, i) == nullptr) continue;
    SeatInfo seat = Describe(list, i);
    // Another HID device (a keyboard, a mouse) is no concern of ours; one
    // whose identity is unknown may be the seat and is kept.
    if (seat.identified && !IsSeat(seat.vendor, seat.product)) continue;
    seats.push_back(std::move(seat));
  }
  // Freed once, after every Describe call; each SeatInfo keeps its own copy of the path.
  f.TmHid_FreeDeviceList(list);
  return seats;
}

std::string SeatScan::Silence(const SeatInfo& seat) {
  // An unusable seat is not opened; its stored problem is returned, prefixed with its path.
  if (!seat.usable()) return seat.path + ": " + seat.problem;
  const hid::HidBinding& f = hid_;
  TmHidDevice* device = f.TmHid_Open(seat.path.c_str());
  if (device == TMHID_INVALID_HANDLE) {
    return seat.path + ": " +
           OpenErrorText(f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0);
  }
  // Zones 1 to 6 all 0; the filler bytes stay 0 too, as nothing is hidden.
  const device::Frame wire = device::EncipherFrame(device::Frame{});
  uint32_t written = 0;
  // The write length is the report length read when listing; written receives the count the module
  // reports.
  const bool sent = f.TmHid_Write(device, wire.data(), seat.outputLength, &written) != 0;
  // The error is read before closing, so the close cannot replace it.
  const int error = sent ? 0 : (f.TmHid_LastError != nullptr ? f.TmHid_LastError() : 0);
  f.TmHid_Close(device);
  if (!sent) return seat.path + ": the frame was not taken: " + strerror(error);
  // A short write counts as a failure and names both counts, e.g. "the seat took only 8 of 33
  // bytes".
  if (written != seat.outputLength) {
    return seat.path + ": the seat took only " + std::to_string(written) + " of " +
           std::to_string(seat.outputLength) + " bytes";
  }
  return {};
}

std::optional<SeatInfo> SeatTheLibraryPicks(const std::vector<SeatInfo>& seats) {
  // Returns a copy of the first answered seat in list order; seats that did not open, or that
  // opened but gave no caps, are passed over.
  for (const SeatInfo& seat : seats) {
    if (seat.answered) return seat;  // even one whose report it then refuses
  }
  return std::nullopt;
}

}  // namespace tremmox::tmxplay
