// Test support: a real tremmox-seatsim process on a socket in a fresh
// temporary folder, and a host-side speaker of the parameter block protocol
// (the way the control panel talks to a seat) to drive it.
#ifndef TREMMOX_SEATSIM_TESTS_SIM_PROCESS_H
#define TREMMOX_SEATSIM_TESTS_SIM_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seatsim/client/seatsim_client.h"

namespace tremmox::seatsim::testing {

class SimProcess {
 public:
  // Makes the temporary folder; nothing runs yet.
  SimProcess();
  // Kills the process if it still runs and removes the folder.
  ~SimProcess();

  // Starts the daemon with these extra arguments (--socket, --no-view and
  // --quiet are added) and waits until it answers. False when it did not
  // answer within 5 s.
  bool Start(const std::vector<std::string>& args);
  // Sends a signal; Wait() reaps the process and gives its exit status
  // (as from waitpid) or -1.
  void Signal(int sig);
  int Wait();

  const std::string& socket() const { return socket_; }
  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  std::unique_ptr<ControlClient> Control(int timeout_ms = 2000);
  // Opens the current plug of the named seat.
  std::unique_ptr<SeatHandle> OpenSeat(const std::string& name, int timeout_ms = 2000);
  std::string PlugId(const std::string& name);

 private:
  std::string dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// Host side of the parameter block protocol over one handle.
struct BlockRead {
  bool ok = false;
  std::vector<uint8_t> header;  // the seat's header report
  uint32_t length = 0;          // announced
  uint16_t crc = 0;             // announced
  std::vector<uint8_t> data;    // bytes of the data reports read (at most 16 reports)
};
// Sends the read request and reads the header and its data reports, like the
// panel (at most 16 data reports, none when the marker is wrong).
BlockRead ReadBlock(SeatHandle& seat, uint16_t feature_length, bool short_form);
// Sends a block write: header with marker 0xA5, `command`, the block's
// length and `crc`, then the data reports. False when a send failed.
bool WriteBlock(SeatHandle& seat, uint16_t feature_length, bool short_form, uint8_t command,
                const std::vector<uint8_t>& block, uint16_t crc);
// Sends a three-byte command frame (restart 0x00, defaults 0x01).
bool SendCommand(SeatHandle& seat, uint16_t feature_length, uint8_t command);

// Waits on the watcher's descriptor for the next event, up to timeout_ms.
bool NextEvent(PlugWatcher& watcher, int timeout_ms, PlugEvent* event);

int64_t NowNs();

}  // namespace tremmox::seatsim::testing

#endif  // TREMMOX_SEATSIM_TESTS_SIM_PROCESS_H
