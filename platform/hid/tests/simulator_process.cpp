/*
 * Launches the seat simulator as a child process and waits until its control socket answers. Start
 * forks and execs the program with the socket path and one --seat option per spec, then polls
 * every 10 ms for up to 10 s: it reaps the child if it has already exited, and otherwise tries to
 * connect and list seats. Start, Signal and Kill share pid_, and Kill sets it back to -1, so a
 * second Kill or the destructor does nothing.
 */
#include "platform/hid/tests/simulator_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "seatsim/client/seatsim_client.h"

namespace tremmox::hid::testing {

// An empty TREMMOX_BUILD_DIR counts as unset, and the fallback is the path defined at build time.
std::string SimulatorProgram() {
  const char* dir = std::getenv("TREMMOX_BUILD_DIR");
  if (dir != nullptr && dir[0] != '\0') return std::string(dir) + "/bin/tremmox-seatsim";
  return TREMMOX_SEATSIM_PROGRAM;
}

std::string SimulatorProcess::Start(const std::string& socket_path,
                                    const std::vector<std::string>& seat_specs) {
  // Killing first means a repeated Start never leaves an earlier child running and unreaped.
  Kill();
  const std::string program = SimulatorProgram();
  std::vector<std::string> args = {program, "--socket", socket_path, "--no-view", "--quiet"};
  for (const auto& spec : seat_specs) {
    args.push_back("--seat");
    args.push_back(spec);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) return "fork failed";
  if (pid_ == 0) {
    execv(program.c_str(), argv.data());
    // _exit keeps the child from running the parent's exit handlers. The 127 from a failed exec is
    // then seen by the polling loop, which reports the raw wait status (32512 for exit code 127).
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return program + " exited at start with status " + std::to_string(status);
    }
    std::unique_ptr<seatsim::ControlClient> control;
    std::vector<seatsim::SeatInfo> seats;
    // The simulator is ready only when both the connection (1000 ms time-out) and a ListSeats
    // round trip succeed.
    if (seatsim::ControlClient::Connect(socket_path, 1000, &control) == 0 &&
        control->ListSeats(&seats) == 0)
      return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A simulator that never answers is killed and reaped, so it does not outlive the failed Start.
  Kill();
  return program + " did not answer on " + socket_path;
}

void SimulatorProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void SimulatorProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace tremmox::hid::testing
