// Configuration of one simulated seat, from `--seat key=value,...` flags or
// from a config file, both with the same keys:
//
//   name              seat name: letters, digits and '_' (default seatN)
//   vendor, product   USB identifiers (0x231D, 0x2002)
//   version           firmware version, bcdDevice (0x0223; 0x0222 selects
//                     the short parameter block)
//   input-length      input report length (0: none)
//   output-length     output report length, report id included (9)
//   feature-length    feature report length, report id included (9)
//   stringN           device string N, UTF-8 (string5 "TMX-", string6 the
//                     seat's number in six digits)
//   eeprom            file that keeps the parameter block across runs
//                     (empty: kept in memory for this run only)
//   restart-delay-ms  time away after a restart or defaults command (500)
//   frames            frames kept for queries (65536)
//   uhid              1: present the seat to the kernel through /dev/uhid
//                     instead of the socket (0)
//
// Numbers are decimal or 0x-prefixed hexadecimal.
//
// Config file: "[name]" starts a seat, "key = value" lines set its keys,
// '#' starts a comment line.
#ifndef TREMMOX_SEATSIM_DAEMON_SEAT_CONFIG_H
#define TREMMOX_SEATSIM_DAEMON_SEAT_CONFIG_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tremmox/seat_ids.h"

namespace tremmox::seatsim {

struct SeatConfig {
  std::string name;
  uint16_t vendor = TMSEAT_PANEL_VENDOR;
  uint16_t product = TMSEAT_PANEL_PRODUCT;
  uint16_t version = 0x0223;
  uint16_t input_length = 0;
  uint16_t output_length = 9;
  uint16_t feature_length = 9;
  std::map<uint32_t, std::u16string> strings;
  std::string eeprom_path;
  uint32_t restart_delay_ms = 500;
  uint32_t frame_capacity = 65536;
  bool uhid = false;
};

// A seat with every default, numbered `index` (name "seat<index>", string 6
// the number index + 1 in six digits).
SeatConfig DefaultSeat(size_t index);

// Sets one key. Empty string on success, else what is wrong.
std::string ApplySeatKey(SeatConfig* seat, std::string_view key, std::string_view value);

// "key=value,key=value" onto `seat`. Empty string on success.
std::string ApplySeatSpec(SeatConfig* seat, std::string_view spec);

// Reads a config file; each section adds a seat numbered after those in
// *seats. Empty string on success, else "file:line: what".
std::string LoadSeatConfigFile(const std::string& path, std::vector<SeatConfig>* seats);

// Checks one seat and the seats together (names unique, lengths within what
// the protocol carries). Empty string when all is well.
std::string ValidateSeats(const std::vector<SeatConfig>& seats);


}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_SEAT_CONFIG_H
