// The seats tmxplay can reach, found and driven through the HID services
// module's ABI (libtremmox-hid.so, bound by platform/hid/hid_binding.h)
// directly, the way the library finds them, but without the library: for
// listing them and for silencing every one of them.
#ifndef TREMMOX_TOOLS_TMXPLAY_SEAT_SCAN_H
#define TREMMOX_TOOLS_TMXPLAY_SEAT_SCAN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/hid_binding.h"

namespace tremmox::tmxplay {

struct SeatInfo {
  std::string path;          // "/dev/hidrawN" or "seatsim:<socket>#<plug>"
  bool accessible = false;   // it could be opened and asked
  bool identified = false;   // vendor and product are known
  bool answered = false;     // it gave its attributes and report lengths
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t version = 0;      // firmware version (bcdDevice), when accessible
  uint16_t outputLength = 0; // output report length, report id included, when accessible
  std::string serial;        // strings 5 and 6 joined, "" when the seat has none
  // Why it cannot be played on, in words and with the remedy (without the
  // path); "" when it can.
  std::string problem;

  bool usable() const { return problem.empty(); }
  // "231D:2002, firmware 2.23, serial TMX-000001" (what is known of it).
  std::string Description() const;
};

// What an errno value from opening a seat means to its owner, with the
// remedy: EACCES names the udev rule, for one.
std::string OpenErrorText(int error);

class SeatScan {
 public:
  // Loads the module (hid::HidModuleName()); it stays loaded for the
  // process.
  SeatScan();

  // False when the module or one of its entries is missing; error() says why.
  bool usable() const;
  const std::string& error() const { return error_; }

  // Every supported seat present now, real ones first, in the order the
  // library searches them; a hidraw node that cannot be opened is listed
  // when sysfs names it a seat or cannot say what it is. Other HID
  // interfaces are left out. Empty when the module is not usable.
  std::vector<SeatInfo> List();

  // Sends the all-zero frame (enciphered, at the seat's report length) to
  // the seat at `path`. Empty on success, else why not.
  std::string Silence(const SeatInfo& seat);

 private:
  SeatInfo Describe(TmHidDeviceList* list, uint32_t index);

  hid::HidBinding hid_;
  std::string error_;
};

// The first seat of `seats` that answered (identifiers and capabilities
// read): the one the library opens, even when it then refuses its report.
std::optional<SeatInfo> SeatTheLibraryPicks(const std::vector<SeatInfo>& seats);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_SEAT_SCAN_H
