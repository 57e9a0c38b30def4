/*
 * Computes CRC-16/MODBUS bit by bit: each byte is xored into the low end, then shifted out eight
 * times.
 */
#include "seatsim/daemon/crc16.h"

namespace tremmox::seatsim {

uint16_t Crc16Modbus(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

}  // namespace tremmox::seatsim
