// Exit statuses of tmxplay.
#ifndef TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
#define TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H

namespace tremmox::tmxplay {

constexpr int kExitOk = 0;
// The work failed: a file did not load, an output could not be written, the
// library or a seat could not be used.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;          // bad arguments
constexpr int kExitInterrupted = 130;  // play stopped by Ctrl-C (128 + SIGINT), as shells report it

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
