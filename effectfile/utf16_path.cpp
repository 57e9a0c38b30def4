/*
 * Converts a UTF-16 path through the shared Utf16ToUtf8 into a caller's fixed buffer. On a bad
 * surrogate, a failed allocation or too little room, it returns false and leaves an empty string.
 */
#include "effectfile/utf16_path.h"

#include <cstring>
#include <new>
#include <string>

#include "tremmox/utf16.h"

namespace tremmox::effectfile {

bool Utf16PathToUtf8(const char16_t* path, char* out, size_t outSize) {
  if (outSize == 0) return false;
  // The buffer is emptied first, so each later failure leaves an empty string.
  out[0] = '\0';
  std::string utf8;
  try {
    if (!Utf16ToUtf8(path, &utf8)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (utf8.size() + 1 > outSize) return false;  // the terminator needs its byte too
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return true;
}

}  // namespace tremmox::effectfile
