// The live terminal view: per seat, its plug state and six bars that follow
// the zone amplitudes of the last frame, and under them the latest log lines.
// Redrawn in place with ANSI escapes, only when something changed. Called
// from the simulator's loop thread only.
#ifndef TREMMOX_SEATSIM_DAEMON_TERMINAL_VIEW_H
#define TREMMOX_SEATSIM_DAEMON_TERMINAL_VIEW_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "seatsim/daemon/simulator.h"

namespace tremmox::seatsim {

class TerminalView {
 public:
  TerminalView(const Simulator& sim, std::string socket_path, std::FILE* out);
  ~TerminalView();  // shows the cursor again

  // Keeps a line for the log area.
  void AddLog(const std::string& line);
  // Draws the view when it changed since the last call.
  void Refresh();

  // One bar of `width` cells for amplitude 0..255, with eighth-cell steps.
  static std::string Bar(uint8_t amplitude, int width);

 private:
  std::string Render() const;

  const Simulator& sim_;
  std::string socket_path_;
  std::FILE* out_;
  std::deque<std::string> log_;
  std::string last_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_TERMINAL_VIEW_H
