// Text forms shared by the hive files and the tools: the escaped form of
// names and data inside double quotes, and last-write times as ISO-8601 UTC.
#ifndef TREMMOX_PLATFORM_REGISTRY_TEXT_H
#define TREMMOX_PLATFORM_REGISTRY_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tremmox::platform {

// `raw` with backslash and double quote escaped as \\ and \", line feed,
// carriage return and tab as \n, \r and \t, and every other control
// character (0x00-0x1F, 0x7F) as \xHH. Other bytes, UTF-8 included, are
// kept. The result holds no control character.
std::string EscapeRegistryText(std::string_view raw);

// Undoes EscapeRegistryText, appending to *out. False on an unknown escape,
// a truncated \x, or a raw control character; *out may then hold a part.
bool UnescapeRegistryText(std::string_view escaped, std::string* out);

// "2024-04-15T12:00:00.0000000Z": all seven digits of the 100-ns fraction.
std::string FormatFileTime(uint64_t fileTime);

// Parses "YYYY-MM-DDTHH:MM:SS[.F]Z" (UTC; a space may stand for the T; one to
// seven fraction digits) into 100-ns units since 1601-01-01 UTC. nullopt when
// malformed, out of range (month 13, February 30, second 60, ...) or outside
// the years 1601 to 9999.
std::optional<uint64_t> ParseFileTime(std::string_view text);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_REGISTRY_TEXT_H
