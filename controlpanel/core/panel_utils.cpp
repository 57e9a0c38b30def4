/*
 * Implements the bitwise CRC-16 step, the CRC over a buffer range, and setting, clearing and
 * testing single bits of bytes and words.
 */
#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {

uint16_t Crc16Update(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u)
                                               : static_cast<uint16_t>(crc >> 1);
  return crc;
}

bool CalcCrc16(const uint8_t* buffer, size_t start, size_t end, uint16_t* crc) {
  *crc = 0xFFFF;
  // end - 1 would wrap for end 0, so that is tested first; start == end is refused as an empty
  // range.
  if (end == 0 || start > end - 1) return false;
  for (size_t i = start; i < end; ++i) *crc = Crc16Update(*crc, buffer[i]);
  return true;
}

void SetBit(uint8_t& value, unsigned n) { value = static_cast<uint8_t>(value | (1u << n)); }
void ClearBit(uint8_t& value, unsigned n) { value = static_cast<uint8_t>(value & ~(1u << n)); }
bool IsBitSet(uint16_t value, unsigned n) { return ((value >> n) & 1u) != 0; }

}  // namespace tremmox::panel
