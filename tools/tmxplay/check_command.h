// tmxplay check FILE...: loads each file and reports OK or why it does not
// load.
#ifndef TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H

#include <string>
#include <vector>

namespace tremmox::tmxplay {

// Loads each file through the library as a game would when the library is
// registered; otherwise reads it with the library's own loader built into
// tmxplay (the same codes and texts), and says so once on standard error.
// Prints one report per file on standard output and returns the exit
// status: 0 when every file loads, 1 when some does not or the library's
// object cannot be made although it is registered.
int RunCheck(const std::vector<std::string>& files);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H
