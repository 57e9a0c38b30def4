// Exit statuses, the same in every program of ours (the tools, the
// simulator, tmseat), so that a script tells a failed job from a mistyped
// command the same way whichever program it runs.
#ifndef TREMMOX_CLI_EXIT_STATUS_H
#define TREMMOX_CLI_EXIT_STATUS_H

namespace tremmox::tools {

constexpr int kExitOk = 0;
// The work failed: a file did not load, the seat or the simulator could not
// be used, an output could not be written.
constexpr int kExitFailed = 1;
// Bad arguments: an unknown command or option, a missing or malformed value.
constexpr int kExitUsage = 2;

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_EXIT_STATUS_H
