// tremmox-seatsim's arguments and exit status, run as a user runs it:
// 0 done, 1 the simulator cannot run, 2 bad arguments; and a window that
// cannot be shown ends with a message and leaves no socket behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tremmox::seatsim {
namespace {

struct SimRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  // Reads until end of file or a read error, then closes the descriptor, so each descriptor can be
  // read only once.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the simulator with `args`; `env` sets (a value) or removes (nullopt)
// variables in the child only.
SimRun RunSim(const std::vector<std::string>& args,
           const std::map<std::string, std::optional<std::string>>& env) {
  // mkstemp replaces the XXXXXX in place, so these arrays keep the real names for the unlink calls
  // at the end.
  char out_name[] = "/tmp/seatsim-out-XXXXXX";
  char err_name[] = "/tmp/seatsim-err-XXXXXX";
  const int out = mkstemp(out_name);
  const int err = mkstemp(err_name);
  const pid_t pid = fork();
  // The child alone changes its environment, so the variables of the test process stay as they
  // were.
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // Parent and child share each temporary file's open description, including its offset, which
    // is why the parent rewinds before reading.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<std::string> all = {TREMMOX_SEATSIM_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv does not search PATH, so the binary must be given by its path; if it cannot start,
    // _exit(127) ends the child without running the test process's exit handlers.
    execv(argv[0], argv.data());
    _exit(127);
  }
  SimRun run;
  int status = 0;
  // A failed fork, a failed wait or a death by signal all leave status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  lseek(out, 0, SEEK_SET);
  lseek(err, 0, SEEK_SET);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  unlink(out_name);
  unlink(err_name);
  return run;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/seatsim-cli-XXXXXX";
    // A fresh directory per test keeps each socket path apart from other tests and runs.
    dir_ = mkdtemp(pattern);
    socket_ = dir_ + "/s.sock";
  }
  void TearDown() override {
    unlink(socket_.c_str());
    rmdir(dir_.c_str());
  }
  // Any file at the socket path counts, whatever its type.
  bool SocketLeft() const {
    struct stat st {};
    return lstat(socket_.c_str(), &st) == 0;
  }

  std::string dir_;
  std::string socket_;
};

TEST_F(CommandLine, VersionAndUsageErrors) {
  const SimRun version = RunSim({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the program name.
  EXPECT_EQ(version.out.rfind("tremmox-seatsim ", 0), 0u) << version.out;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"unknown option", {"--bogus"}, "--bogus"},
      {"option without its value", {"--socket"}, "--socket"},
      {"bad seat key", {"--seat", "colour=red"}, "colour"},
      {"bad seat number", {"--seat", "vendor=0xZZ"}, "vendor"},
      {"unknown ctl command", {"ctl", "dance"}, "dance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The socket variable points at this test's path, so any socket created despite the bad
    // arguments would be found by SocketLeft.
    const SimRun run = RunSim(c.args, {{"TREMMOX_SEATSIM_SOCKET", socket_}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(SocketLeft());
  }
}

TEST_F(CommandLine, AWindowWithoutADisplayEndsWithAMessageAndNoSocket) {
  struct Case {
    const char* name;
    std::optional<std::string> display;
    const char* says;
  };
#ifdef TREMMOX_SEATSIM_HAS_GUI
  const Case cases[] = {
      {"no display at all", std::nullopt, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // Nothing listens on display 4711.
      {"a display nobody serves", ":4711", "cannot open the window"},
  };
  // Without a display the simulator cannot run (1); a build without the window rejects --gui as a
  // bad argument (2).
  const int expected = 1;
#else
  const Case cases[] = {{"a build without the window", std::nullopt, "no Qt window"}};
  const int expected = 2;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the other variables leaves DISPLAY alone to decide whether a window can open.
    const SimRun run = RunSim({"--gui", "--socket", socket_, "--quiet"},
                           {{"DISPLAY", c.display},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"XDG_RUNTIME_DIR", std::nullopt},
                            {"QT_QPA_PLATFORM", std::nullopt}});
    EXPECT_EQ(run.status, expected) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // With XDG_RUNTIME_DIR removed, Qt may print a QStandardPaths warning; the error output must
    // not contain it.
    EXPECT_EQ(run.err.find("QStandardPaths"), std::string::npos) << run.err;
    EXPECT_FALSE(SocketLeft());
  }
}

}  // namespace
}  // namespace tremmox::seatsim
