// Runs a shell command to its end and keeps what it wrote on its standard
// output, its exit status and how long it took. The panel's tests use it to
// run tmseat as a user would.
#ifndef TREMMOX_CONTROLPANEL_TESTS_COMMON_COMMAND_RUN_H
#define TREMMOX_CONTROLPANEL_TESTS_COMMON_COMMAND_RUN_H

#include <sys/wait.h>

#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace tremmox::panel::test_support {

struct CommandRun {
  int status = -1;  // the exit status; -1 when it did not start or did not exit
  std::string out;
  qint64 ms = 0;
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  QElapsedTimer clock;
  clock.start();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.ms = clock.elapsed();
  return run;
}

}  // namespace tremmox::panel::test_support

#endif  // TREMMOX_CONTROLPANEL_TESTS_COMMON_COMMAND_RUN_H
