// A tremmox-seatsim process for the module's tests, on a socket of the test's
// own, with the seats the test asks for. Killed (SIGKILL) when destroyed.
#ifndef TREMMOX_PLATFORM_HID_TESTS_SIMULATOR_PROCESS_H
#define TREMMOX_PLATFORM_HID_TESTS_SIMULATOR_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace tremmox::hid::testing {

// The simulator program: $TREMMOX_BUILD_DIR/bin/tremmox-seatsim, else the one
// this test was built with.
std::string SimulatorProgram();

class SimulatorProcess {
 public:
  SimulatorProcess() = default;
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;
  ~SimulatorProcess() { Kill(); }

  // Starts the simulator with one --seat option per spec and waits until it
  // answers on `socket_path` (at most 10 s). Empty string, or what failed.
  std::string Start(const std::string& socket_path, const std::vector<std::string>& seat_specs);

  // Sends `signal` (SIGSTOP, SIGCONT ...).
  void Signal(int signal);
  // SIGKILL and reap; nothing when not running.
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace tremmox::hid::testing

#endif  // TREMMOX_PLATFORM_HID_TESTS_SIMULATOR_PROCESS_H
