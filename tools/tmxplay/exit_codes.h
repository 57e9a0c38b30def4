// Exit statuses of tmxplay.
#ifndef TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
#define TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H

namespace tremmox::tmxplay {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // a file did not load, or an output could not be written
constexpr int kExitUsage = 2;      // bad arguments
constexpr int kExitNoLibrary = 3;  // the library's object, or the seat, is not available
constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C (128 + SIGINT)

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_EXIT_CODES_H
