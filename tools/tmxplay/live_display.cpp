/*
 * Builds the single status line for play. It holds a time and progress bar (or an endless notice),
 * the cycle counter, and the six zones shown as three left|right pairs with meters.
 */
#include "tools/tmxplay/live_display.h"

#include <cstdio>

namespace tremmox::tmxplay {
namespace {

// A 4-character level meter for an amplitude 0..255.
std::string Meter(uint8_t amplitude) {
  // Rounds amplitude*4/255 up: 0 gives 0, 1 gives 1, 64 gives 2, 255 gives 4.
  const int filled = (amplitude * 4 + 254) / 255;  // any non-zero amplitude shows
  return std::string(static_cast<size_t>(filled), '#') + std::string(4 - filled, '.');
}

}  // namespace

std::string LiveLine(int64_t elapsedMs, int64_t totalMs, uint64_t cycle, uint64_t cycles,
                     const std::array<uint8_t, 6>& zones) {
  char head[96];
  if (totalMs >= 0) {
    constexpr int kWidth = 20;
    // A zero total counts as complete; e.g. 1250 of 3600 ms gives 25000/3600 = 6 marks, and the
    // clamp below keeps any time past the total at 20.
    const int64_t done = totalMs == 0 ? kWidth : elapsedMs * kWidth / totalMs;
    const int filled = static_cast<int>(done < 0 ? 0 : done > kWidth ? kWidth : done);
    std::snprintf(head, sizeof head, "%7.2f s / %7.2f s [%s%s]", elapsedMs / 1000.0,
                  totalMs / 1000.0, std::string(static_cast<size_t>(filled), '#').c_str(),
                  std::string(static_cast<size_t>(kWidth - filled), '.').c_str());
  } else {
    std::snprintf(head, sizeof head, "%7.2f s (endless, Ctrl-C stops)", elapsedMs / 1000.0);
  }
  std::string line = head;
  line += cycles == 0 ? " cycle " + std::to_string(cycle)
                      : " cycle " + std::to_string(cycle) + "/" + std::to_string(cycles);
  static const char* const kPairs[] = {"cushion", "lower", "upper"};
  for (int pair = 0; pair < 3; ++pair) {
    char cell[64];
    // Zones 1 and 2 form the first pair, 3 and 4 the second, 5 and 6 the third.
    const uint8_t left = zones[static_cast<size_t>(pair * 2)];
    const uint8_t right = zones[static_cast<size_t>(pair * 2 + 1)];
    std::snprintf(cell, sizeof cell, "  %s %s %3u|%3u %s", kPairs[pair], Meter(left).c_str(),
                  left, right, Meter(right).c_str());
    line += cell;
  }
  return line;
}

}  // namespace tremmox::tmxplay
