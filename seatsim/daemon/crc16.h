// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final xor),
// the check of the seat's parameter blocks. "123456789" gives 0x4B37.
#ifndef TREMMOX_SEATSIM_DAEMON_CRC16_H
#define TREMMOX_SEATSIM_DAEMON_CRC16_H

#include <cstdint>
#include <span>

namespace tremmox::seatsim {

uint16_t Crc16Modbus(std::span<const uint8_t> bytes);

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_CRC16_H
