// "No seat" is one outcome for every program that needs a seat (tmxplay
// seats and silence, tmseat): the same exit status and the same message,
// which points to the installed README for the udev rule.
#ifndef TREMMOX_CLI_NO_SEAT_H
#define TREMMOX_CLI_NO_SEAT_H

#include <string>

#include "cli/exit_status.h"
#include "cli/installed_paths.h"

namespace tremmox::tools {

// The work failed: there was no seat to do it on.
constexpr int kExitNoSeat = kExitFailed;

// "no seat found. Plug the seat in (if it is plugged in, see "Plug the seat
// in" in /usr/share/doc/tremmox/README.md), or start the simulator
// (tremmox-seatsim)."
inline std::string NoSeatMessage() {
  return "no seat found. Plug the seat in (if it is plugged in, see \"Plug the seat in\" in " +
         InstalledReadme() + "), or start the simulator (tremmox-seatsim).";
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_NO_SEAT_H
