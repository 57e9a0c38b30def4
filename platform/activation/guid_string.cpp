/*
 * Converts between a GUID and its 38-character braced form. GuidToString writes each field with
 * AppendHex, highest digit first. ParseGuidString checks the length, the braces and the dash
 * positions before reading any digits, so ReadHex only ever reads fixed offsets that lie inside
 * the text. Any output of GuidToString parses back to the same GUID.
 */
#include "platform/activation/guid_string.h"

#include <cstdint>

namespace tremmox::platform {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Positions of the dashes in the 38-character form.
constexpr size_t kDashPositions[] = {9, 14, 19, 24};

// Walks the nibbles from the highest down. For value 0x2927 with 4 digits, shift runs 12, 8, 4, 0
// and appends "2927". Bits above `digits` nibbles are dropped.
void AppendHex(std::string& out, uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

// Gives -1 for anything but a hexadecimal digit of either case, which ReadHex treats as a failure.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits starting at `pos`; false on a non-digit.
bool ReadHex(std::string_view text, size_t pos, int digits, uint64_t& value) {
  // Reset here because the caller reuses one variable for every field.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexValue(text[pos + i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::string GuidToString(const GUID& guid) {
  std::string out;
  out.reserve(kGuidStringLength);
  out.push_back('{');
  AppendHex(out, guid.Data1, 8);
  out.push_back('-');
  AppendHex(out, guid.Data2, 4);
  out.push_back('-');
  AppendHex(out, guid.Data3, 4);
  out.push_back('-');
  AppendHex(out, guid.Data4[0], 2);
  AppendHex(out, guid.Data4[1], 2);
  out.push_back('-');
  for (int i = 2; i < 8; ++i) AppendHex(out, guid.Data4[i], 2);
  out.push_back('}');
  return out;
}

std::optional<GUID> ParseGuidString(std::string_view text) {
  // The length is checked first, so every fixed offset below, up to 36, is in range.
  if (text.size() != kGuidStringLength || text.front() != '{' || text.back() != '}') {
    return std::nullopt;
  }
  for (size_t pos : kDashPositions) {
    if (text[pos] != '-') return std::nullopt;
  }
  GUID guid{};
  uint64_t value = 0;
  // The offsets are '{' at 0, Data1 at 1–8, Data2 at 10–13 and Data3 at 15–18. The Data4 pairs sit
  // at 20–23 and 25–36. Eight digits always fit in uint32_t, so the cast loses nothing.
  if (!ReadHex(text, 1, 8, value)) return std::nullopt;
  guid.Data1 = static_cast<uint32_t>(value);
  if (!ReadHex(text, 10, 4, value)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(value);
  // Data4: two bytes before the last dash, six after it.
  constexpr size_t kData4Positions[] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kData4Positions[i], 2, value)) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

}  // namespace tremmox::platform
