// `tremmox-seatsim ctl ...`: control and queries of a running simulator
// through the client library.
#ifndef TREMMOX_SEATSIM_DAEMON_CTL_COMMAND_H
#define TREMMOX_SEATSIM_DAEMON_CTL_COMMAND_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace tremmox::seatsim {

// Adds the `ctl` subcommand and its own subcommands to `app`, which keeps
// pointers into `options`: keep both alive together. After parsing, when `ctl` was given
// (options->ctl->parsed()), RunCtl runs the one chosen and gives the exit
// code.
struct CtlOptions {
  CLI::App* ctl = nullptr;
  std::string socket;
  int timeout_ms = 1000;
  std::string seat;
  uint32_t delay_ms = 0xFFFFFFFFu;  // the seat's own restart delay
  std::string fault;
  bool off = false;
  uint32_t count = 0;
  uint64_t from = 0;
  uint32_t max = 100;
  double wait_s = 10;
  std::string chosen;
};
void AddCtlCommand(CLI::App& app, CtlOptions* options);
int RunCtl(CtlOptions& options);

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_CTL_COMMAND_H
