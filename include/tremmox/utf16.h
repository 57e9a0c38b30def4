// UTF-8 <-> UTF-16, for the library's UTF-16 strings: the path that
// tmLoadEffectFromFile takes and the texts that tmGetErrorDescriptionByCode
// gives. Both conversions are strict: malformed UTF-8 (overlong forms,
// surrogate code points, values above U+10FFFF, cut sequences) and unpaired
// surrogates in UTF-16 are refused, never passed on or replaced. Header
// only, so that a host program needs nothing more to link.
#ifndef TREMMOX_UTF16_H
#define TREMMOX_UTF16_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tremmox {

// Converts `in` to UTF-16 in *out. False, with *out untouched, when `in` is
// not well-formed UTF-8.
inline bool Utf8ToUtf16(std::string_view in, std::u16string* out) {
  std::u16string text;
  text.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const auto lead = static_cast<uint8_t>(in[i]);
    uint32_t c = 0;
    size_t length = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1Fu;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0Fu;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07u;
      length = 4;
    } else {
      return false;  // a continuation byte, or a lead byte no UTF-8 uses
    }
    if (in.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(in[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  *out = std::move(text);
  return true;
}

// Converts `in` to UTF-8 in *out. False, with *out untouched, when `in` holds
// an unpaired surrogate.
inline bool Utf16ToUtf8(std::u16string_view in, std::string* out) {
  std::string text;
  text.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;  // a low surrogate with no high one
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
      ++i;
    }
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (c >> 12)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (c >> 18)));
      text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  *out = std::move(text);
  return true;
}

}  // namespace tremmox

#endif  // TREMMOX_UTF16_H
