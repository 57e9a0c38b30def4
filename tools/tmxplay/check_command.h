// tmxplay check FILE...: loads each file through the library and reports OK
// or why it does not load.
#ifndef TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H

#include <string>
#include <vector>

namespace tremmox::tmxplay {

// Prints one report per file on standard output and returns the exit status:
// 0 when every file loads, 1 when some does not, 3 when the library's object
// cannot be made (the reason and the remedy go to standard error).
int RunCheck(const std::vector<std::string>& files);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_CHECK_COMMAND_H
