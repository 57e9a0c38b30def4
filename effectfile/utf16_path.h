// Conversion of a file path given as UTF-16 (as host programs pass it) to the
// UTF-8 that the file system takes.
#ifndef TREMMOX_EFFECTFILE_UTF16_PATH_H
#define TREMMOX_EFFECTFILE_UTF16_PATH_H

#include <cstddef>

namespace tremmox::effectfile {

// Room for a converted path, terminating zero included.
inline constexpr size_t kPathBufferSize = 1040;

// Converts the zero-terminated UTF-16 `path` to zero-terminated UTF-8 in
// `out`, which has room for `outSize` bytes. Returns false, with `out` holding
// an empty string, when the path contains an unpaired surrogate or its UTF-8
// form and terminator do not fit. `path` must not be null.
bool Utf16PathToUtf8(const char16_t* path, char* out, size_t outSize);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_UTF16_PATH_H
