#include "tools/tmxplay/seats_command.h"

#include <iostream>

#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/seat_scan.h"

namespace tremmox::tmxplay {
namespace {

constexpr char kNoSeat[] =
    "no seat found. Plug the seat in (if it is plugged in, see the README on the udev rule), or "
    "start the simulator (tremmox-seatsim).";

}  // namespace

int RunSeats() {
  SeatScan scan;
  if (!scan.usable()) {
    std::cerr << "tmxplay seats: " << scan.error() << std::endl;
    return kExitFailed;
  }
  const std::vector<SeatInfo> seats = scan.List();
  if (seats.empty()) {
    std::cerr << "tmxplay seats: " << kNoSeat << std::endl;
    return kExitOk;
  }
  for (const SeatInfo& seat : seats) {
    std::cout << seat.path;
    const std::string description = seat.Description();
    if (!description.empty()) std::cout << "  " << description;
    if (seat.usable()) {
      std::cout << "  ready";
    } else if (!seat.identified) {
      std::cout << "  not accessible (it may be a seat): " << seat.problem;
    } else {
      std::cout << "  not usable: " << seat.problem;
    }
    std::cout << "\n";
  }
  std::cout << std::flush;
  return kExitOk;
}

int RunSilence() {
  SeatScan scan;
  if (!scan.usable()) {
    std::cerr << "tmxplay silence: " << scan.error() << std::endl;
    return kExitFailed;
  }
  const std::vector<SeatInfo> seats = scan.List();
  if (seats.empty()) {
    std::cerr << "tmxplay silence: " << kNoSeat << std::endl;
    return kExitOk;
  }
  int status = kExitOk;
  for (const SeatInfo& seat : seats) {
    const std::string error = scan.Silence(seat);
    if (error.empty()) {
      std::cout << seat.path << ": silenced" << std::endl;
    } else {
      std::cerr << "tmxplay silence: " << error << std::endl;
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace tremmox::tmxplay
