// Runs a program as a child process (no shell), with extra environment
// variables, and collects its exit status and output.
#ifndef TREMMOX_TOOLS_TMXPLAY_TESTS_RUN_PROGRAM_H
#define TREMMOX_TOOLS_TMXPLAY_TESTS_RUN_PROGRAM_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tremmox::tmxplay::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1: killed by a signal or by the time-out
  std::string out;
  std::string err;
  double seconds = 0;   // how long it ran
};

struct RunOptions {
  std::map<std::string, std::string> environment;  // set in the child
  int timeoutSeconds = 60;                         // then the child is killed
  // Called once with the child's pid as soon as its standard output holds
  // `waitFor` (for sending it a signal mid-run).
  std::string waitFor;
  std::function<void(int pid)> onOutput;
};

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace tremmox::tmxplay::testing

#endif  // TREMMOX_TOOLS_TMXPLAY_TESTS_RUN_PROGRAM_H
