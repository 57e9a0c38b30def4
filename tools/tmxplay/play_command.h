// tmxplay play FILE: plays an effect file on the seat through the library,
// showing progress and the zone amplitudes live, until it ends or Ctrl-C.
#ifndef TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H

#include <cstdint>
#include <string>

namespace tremmox::tmxplay {

struct PlayOptions {
  std::string file;
  uint32_t repeats = 1;       // 0xFFFFFFFF: endlessly
  uint32_t gain = 100;        // overall gain, percent
  uint32_t effectGain = 100;  // the effect's gain, percent
};

// Returns the exit status: 0 played to its end; 1 the file does not load;
// 3 the library or the seat is not usable; 130 stopped by Ctrl-C (SIGINT) or
// SIGTERM. On every path after the seat was opened the effect is stopped,
// the object closed (which silences the seat once nothing else plays) and
// released. Blocks for the effect's duration.
int RunPlay(const PlayOptions& options);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H
