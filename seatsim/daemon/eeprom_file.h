// The file that stands for a seat's EEPROM: the parameter block's bytes,
// nothing else. Written atomically (temporary file in the same folder,
// fsync, rename), so a crash leaves the old block or the new one.
#ifndef TREMMOX_SEATSIM_DAEMON_EEPROM_FILE_H
#define TREMMOX_SEATSIM_DAEMON_EEPROM_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace tremmox::seatsim {

// The stored block when the file holds exactly `length` bytes whose CRC in
// bytes 0 and 1 is right; otherwise false and *error says why ("missing"
// when there is no file).
bool LoadEeprom(const std::string& path, size_t length, std::vector<uint8_t>* block,
                std::string* error);

// Empty string on success, else the reason.
std::string SaveEeprom(const std::string& path, const std::vector<uint8_t>& block);

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_EEPROM_FILE_H
