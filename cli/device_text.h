// Text a device supplied, printed by a tool or shown in a window.
#ifndef TREMMOX_CLI_DEVICE_TEXT_H
#define TREMMOX_CLI_DEVICE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tremmox::tools {

// A device's path or strings, safe to print on a terminal or show in a
// window: every byte below 0x20, 0x7F, and every byte
// of a sequence that is not valid UTF-8 becomes "\xHH"; a backslash becomes
// "\\". Valid UTF-8 above ASCII stays, except the C1 controls U+0080..U+009F.
inline std::string EscapeDeviceText(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      escape(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, its code point checked.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (c > 0xF4) n = 0;
    uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool valid = n != 0 && i + n <= text.size();
    for (size_t k = 1; valid && k < n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      valid = (t & 0xC0) == 0x80;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (valid) {
      const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
      valid = cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
              !(cp >= 0x80 && cp <= 0x9F);
    }
    if (!valid) {
      escape(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_DEVICE_TEXT_H
