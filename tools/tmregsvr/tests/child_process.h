// Test helper: runs a program directly (no shell) with extra environment
// variables and collects its exit status and output.
#ifndef TREMMOX_TOOLS_TMREGSVR_TESTS_CHILD_PROCESS_H
#define TREMMOX_TOOLS_TMREGSVR_TESTS_CHILD_PROCESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tremmox::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit normally or did not end in time
  std::string out;
  std::string err;
};

struct ProgramOptions {
  // Set in the child's environment (an empty optional removes the variable).
  std::map<std::string, std::optional<std::string>> environment;
  std::string workingDirectory;  // empty: the test's own
  int timeoutSeconds = 60;       // the child is killed after that
};

// argv[0] is the program's path. The child's standard input is /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace tremmox::testing

#endif  // TREMMOX_TOOLS_TMREGSVR_TESTS_CHILD_PROCESS_H
