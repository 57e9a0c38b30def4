// The VALUE of "tmreg touch KEY --time VALUE": a last-write time given as
//   133579872000000000          100-ns units since 1601-01-01 UTC
//   2024-04-15T12:00:00Z        ISO-8601 UTC (a space may stand for the T,
//   2024-04-15T12:00:00.5Z      up to seven fraction digits; Z is required)
//   now                         the current time
//   -9d  -10d1s  +1h  -1w2d3h   the current time moved by a sum of amounts,
//                               each a whole number with a unit: w weeks,
//                               d days, h hours, m minutes, s seconds
#ifndef TREMMOX_TOOLS_TMREG_TIME_ARGUMENT_H
#define TREMMOX_TOOLS_TMREG_TIME_ARGUMENT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tremmox::tmreg {

// The time syntax above, for --help.
extern const char* const kTimeSyntaxHelp;

// Parses `text` with `now` as the current time (100-ns units since 1601).
// False with *error set for a malformed value or one outside the range of
// 100-ns units since 1601 (before 1601, or past the 64-bit counter).
bool ParseTimeArgument(std::string_view text, uint64_t now, uint64_t* fileTime,
                       std::string* error);

}  // namespace tremmox::tmreg

#endif  // TREMMOX_TOOLS_TMREG_TIME_ARGUMENT_H
