// Small helpers of the panel: the wait that keeps events flowing, the
// CRC-16/MODBUS of parameter blocks, and bit access.
#ifndef TREMMOX_CONTROLPANEL_CORE_PANEL_UTILS_H
#define TREMMOX_CONTROLPANEL_CORE_PANEL_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tremmox::panel {

// Waits `milliseconds` while the thread's Qt event loop keeps dispatching
// events (timers, socket notifiers, posted events), in a nested QEventLoop
// ended by a single-shot timer: the thread sleeps in the loop instead of
// spinning. Returns at once for 0. Events handled during the wait may change
// anything the caller looked at before; callers check again afterwards.
void DelayMs(uint32_t milliseconds);

// One step of CRC-16/MODBUS (reflected polynomial 0xA001): folds `byte` into `crc`.
uint16_t Crc16Update(uint16_t crc, uint8_t byte);

// Sets *crc to 0xFFFF, then folds buffer[start] .. buffer[end - 1] into it.
// False (with *crc = 0xFFFF) when end is 0 or start > end - 1.
bool CalcCrc16(const uint8_t* buffer, size_t start, size_t end, uint16_t* crc);

// Bit n (0 to 7) of a byte; IsBitSet also takes 16-bit words (n 0 to 15).
void SetBit(uint8_t& value, unsigned n);
void ClearBit(uint8_t& value, unsigned n);
bool IsBitSet(uint16_t value, unsigned n);

// Text a device supplied (its path, its strings), safe to print on a
// terminal or show in a window: every byte below 0x20, 0x7F, and every byte
// of a sequence that is not valid UTF-8 becomes "\xHH"; a backslash becomes
// "\\". Valid UTF-8 above ASCII stays, except the C1 controls U+0080..U+009F.
std::string EscapeDeviceText(std::string_view text);

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PANEL_UTILS_H
