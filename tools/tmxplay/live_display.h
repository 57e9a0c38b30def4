// The line tmxplay play keeps updating: time, progress and the six zones.
#ifndef TREMMOX_TOOLS_TMXPLAY_LIVE_DISPLAY_H
#define TREMMOX_TOOLS_TMXPLAY_LIVE_DISPLAY_H

#include <array>
#include <cstdint>
#include <string>

namespace tremmox::tmxplay {

// `elapsedMs` of `totalMs` (-1: endless), cycle `cycle` (1-based) of
// `cycles` (0: endless), and the zone amplitudes in zone order 1 to 6, e.g.
//   "  1.25 s /   3.60 s [#######.............] cycle 1/2  L/R cushion 120/  0 ..."
std::string LiveLine(int64_t elapsedMs, int64_t totalMs, uint64_t cycle, uint64_t cycles,
                     const std::array<uint8_t, 6>& zones);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_LIVE_DISPLAY_H
