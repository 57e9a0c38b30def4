// tmxplay seats: lists every seat within reach; tmxplay silence: sends the
// all-zero frame to each of them. Neither needs the library or its
// registration: they talk to the HID services module directly.
#ifndef TREMMOX_TOOLS_TMXPLAY_SEATS_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_SEATS_COMMAND_H

namespace tremmox::tmxplay {

// One line per seat on standard output: path, then identifiers, firmware
// version and serial number, then "ready" or why it cannot be played on.
// Returns 0; 1 when no seat is found (said on standard error, in the words
// every tool uses) or the HID services module cannot be used.
int RunSeats();

// Silences every usable seat, one line per seat. Returns 0 when each seat
// found took the zero frame, 1 when no seat was found, some seat could not
// be silenced or the HID services module cannot be used.
int RunSilence();

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_SEATS_COMMAND_H
