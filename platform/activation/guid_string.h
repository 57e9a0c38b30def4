// The registry form of a GUID: upper-case hexadecimal in braces, 38
// characters, "{22420DBA-2927-4D71-B6B8-028982A62B72}", as class keys under
// HKEY_CLASSES_ROOT\CLSID and ProgID CLSID values are written.
#ifndef TREMMOX_PLATFORM_GUID_STRING_H
#define TREMMOX_PLATFORM_GUID_STRING_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tremmox/com.h"

namespace tremmox::platform {

// Characters of the registry form, braces included, terminator excluded.
constexpr size_t kGuidStringLength = 38;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: Data1, Data2 and
// Data3 as numbers, then Data4[0..1] and Data4[2..7] byte by byte. Always
// kGuidStringLength characters.
std::string GuidToString(const GUID& guid);

// Parses exactly that form (hexadecimal digits of either case). Anything
// else, including missing braces, surrounding spaces or a wrong length, gives
// nullopt.
std::optional<GUID> ParseGuidString(std::string_view text);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_GUID_STRING_H
