#include "effectfile/utf16_path.h"

#include <cstdint>

namespace tremmox::effectfile {

bool Utf16PathToUtf8(const char16_t* path, char* out, size_t outSize) {
  if (outSize == 0) return false;
  size_t used = 0;
  auto put = [&](uint32_t byte) {
    if (used + 1 >= outSize) return false;  // keep a byte for the terminator
    out[used++] = static_cast<char>(byte);
    return true;
  };
  bool ok = true;
  for (const char16_t* p = path; ok && *p != u'\0'; ++p) {
    uint32_t c = *p;
    if (c >= 0xDC00 && c <= 0xDFFF) {
      ok = false;  // a low surrogate with no high one before it
      break;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      const uint32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) {
        ok = false;  // a high surrogate not followed by a low one
        break;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      ok = put(c);
    } else if (c < 0x800) {
      ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    } else {
      ok = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) &&
           put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    }
  }
  out[ok ? used : 0] = '\0';
  return ok;
}

}  // namespace tremmox::effectfile
