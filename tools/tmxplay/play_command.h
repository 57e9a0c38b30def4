// tmxplay play FILE: plays an effect file on the seat through the library,
// naming the seat, showing progress and the zone amplitudes live (on a
// terminal one line redrawn; into a pipe or file a line at each change of
// the amplitudes and at each cycle's start), until it ends or Ctrl-C.
#ifndef TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H

#include <cstdint>
#include <string>

namespace tremmox::tmxplay {

struct PlayOptions {
  std::string file;
  // Cycles to play, 0xFFFFFFFF: endlessly. For an effect whose cycle never
  // ends by itself, spans of its finite part and its hold (PlotSpan).
  uint32_t repeats = 1;
  uint32_t gain = 100;        // overall gain, percent
  uint32_t effectGain = 100;  // the effect's gain, percent
};

// Returns the exit status: 0 played to its end; 1 the file does not load,
// or the library or the seat is not usable; 130 stopped by Ctrl-C (SIGINT),
// SIGTERM or SIGHUP. On every path after the seat was opened the effect is stopped,
// the object closed (which silences the seat once nothing else plays) and
// released. Blocks for the effect's duration.
int RunPlay(const PlayOptions& options);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_PLAY_COMMAND_H
