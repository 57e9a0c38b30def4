#include "tools/tmxplay/seats_command.h"

#include <iostream>

#include "cli/device_text.h"
#include "cli/no_seat.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/seat_scan.h"

namespace tremmox::tmxplay {
namespace {

// Lists the seats within reach for the subcommand `who`. False, with the
// exit status in *status, when the HID module cannot be used or no seat is
// found (1 both); both said on standard error.
bool ListSeats(const char* who, SeatScan& scan, std::vector<SeatInfo>* seats, int* status) {
  if (!scan.usable()) {
    std::cerr << "tmxplay " << who << ": " << scan.error() << std::endl;
    *status = kExitFailed;
    return false;
  }
  *seats = scan.List();
  if (seats->empty()) {
    std::cerr << "tmxplay " << who << ": " << tools::NoSeatMessage() << std::endl;
    *status = tools::kExitNoSeat;
    return false;
  }
  return true;
}

}  // namespace

int RunSeats() {
  SeatScan scan;
  std::vector<SeatInfo> seats;
  if (int status = 0; !ListSeats("seats", scan, &seats, &status)) return status;
  for (const SeatInfo& seat : seats) {
    // Paths, strings and serial numbers come from the device side: printed
    // with controls escaped, so that a device cannot write to the terminal.
    std::cout << tools::EscapeDeviceText(seat.path);
    const std::string description = seat.Description();
    if (!description.empty()) std::cout << "  " << tools::EscapeDeviceText(description);
    if (seat.usable()) {
      std::cout << "  ready";
    } else if (!seat.identified) {
      std::cout << "  not accessible (it may be a seat): " << tools::EscapeDeviceText(seat.problem);
    } else {
      std::cout << "  not usable: " << tools::EscapeDeviceText(seat.problem);
    }
    std::cout << "\n";
  }
  std::cout << std::flush;
  return kExitOk;
}

int RunSilence() {
  SeatScan scan;
  std::vector<SeatInfo> seats;
  if (int code = 0; !ListSeats("silence", scan, &seats, &code)) return code;
  int status = kExitOk;
  for (const SeatInfo& seat : seats) {
    const std::string error = scan.Silence(seat);
    if (error.empty()) {
      std::cout << tools::EscapeDeviceText(seat.path) << ": silenced" << std::endl;
    } else {
      std::cerr << "tmxplay silence: " << tools::EscapeDeviceText(error) << std::endl;
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace tremmox::tmxplay
