/*
 * Starts a program from its path with no shell: standard input comes from /dev/null, and standard
 * output and error each go into their own pipe. The child's environment is the parent's, with the
 * names in the options replaced. Both pipes are polled until each reaches end of file or the
 * time-out passes, and the child is killed when time runs out. The onOutput callback runs at most
 * once, on this thread, as soon as the collected output holds waitFor. The child is then reaped
 * and its exit status is recorded.
 */
#include "tools/tmxplay/tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace tremmox::tmxplay::testing {

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  ProgramRun run;
  int out[2];
  int err[2];
  // Close-on-exec keeps the read ends out of the child; the dup2'ed descriptors 1 and 2 are new
  // descriptors without that flag. On failure the run comes back with exitStatus -1 and no output.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> env;
  // Parent entries whose names the options set are dropped, so each name appears once: with "A=0"
  // inherited and A set to 1 in the options, only "A=1" reaches the child.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (options.environment.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers point into env and args, so both vectors must outlive the posix_spawn call.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path; it returns an error number rather
  // than setting errno.
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the write ends, or the reads would never see end of file
  // and the loop would wait until the deadline.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return run;
  }
  const auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
  bool notified = options.waitFor.empty();
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  bool killed = false;
  // Time left is recomputed on each pass, so an interrupted poll (negative return) simply retries
  // with what remains.
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Out of time: the child is killed and the loop ends; the pipes still open are closed below,
    // and exitStatus stays -1.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Closed streams are set to -1, which poll ignores. A hang-up shows up in revents too and
      // leads to a read of 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    // Searching all of the output gathered so far also finds waitFor when it was split across
    // reads. The callback blocks reading while it runs.
    if (!notified && run.out.find(options.waitFor) != std::string::npos) {
      notified = true;
      if (options.onOutput) options.onOutput(pid);
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only a normal exit sets exitStatus; death by a signal or by the time-out leaves -1.
  if (!killed && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

}  // namespace tremmox::tmxplay::testing
