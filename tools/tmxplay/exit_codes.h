// Exit statuses of tmxplay.
#ifndef TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
#define TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H

#include "cli/exit_status.h"

namespace tremmox::tmxplay {

// The work failed: a file did not load, an output could not be written, the
// library or a seat could not be used.
using tools::kExitFailed;
using tools::kExitOk;
using tools::kExitUsage;  // bad arguments
constexpr int kExitInterrupted = 130;  // play stopped by Ctrl-C (128 + SIGINT), as shells report it

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
