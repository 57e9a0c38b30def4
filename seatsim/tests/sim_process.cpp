/*
 * Runs the simulator as a child process whose stdout and stderr go to a log in a fresh temporary
 * folder, and waits until its control socket answers a seat listing. Later calls open new control
 * connections or seat handles on that socket; Start must have succeeded for them to reach a
 * daemon. The free functions speak the parameter block protocol as feature reports on one seat
 * handle. NextEvent turns the watcher's non-blocking Next into a bounded wait.
 */
#include "seatsim/tests/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>


// Passed to posix_spawn so the daemon inherits the test's environment.
extern char** environ;

namespace tremmox::seatsim::testing {

// The monotonic clock keeps deadlines steady when the wall clock is changed.
int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

SimProcess::SimProcess() {
  std::string templ = (std::filesystem::temp_directory_path() / "seatsim-test-XXXXXX").string();
  // When mkdtemp fails, dir_ stays empty and the destructor removes nothing.
  if (mkdtemp(templ.data()) != nullptr) dir_ = templ;
  socket_ = dir_ + "/sim.sock";
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    // The kill is followed by Wait so the child is reaped rather than left as a zombie.
    kill(pid_, SIGKILL);
    Wait();
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool SimProcess::Start(const std::vector<std::string>& args) {
  std::vector<std::string> all = {TREMMOX_SEATSIM_BINARY, "--socket", socket_, "--no-view"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = dir_ + "/sim.log";
  // Both streams open the same file with O_APPEND, so each write lands at the end and neither
  // overwrites the other.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // posix_spawn does not search PATH, so the first argument must be a usable path.
  const int err = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    pid_ = -1;
    return false;
  }
  // The process needs a moment to bind its socket; ask until it answers.
  const int64_t deadline = NowNs() + 5'000'000'000;
  while (NowNs() < deadline) {
    std::unique_ptr<ControlClient> c;
    std::vector<SeatInfo> seats;
    // A listing reply proves the daemon serves requests, not merely that the socket file exists.
    if (ControlClient::Connect(socket_, 500, &c) == 0 && c->ListSeats(&seats) == 0) return true;
    // Reaps a daemon that died during startup, so Start fails at once rather than after 5 s.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    poll(nullptr, 0, 5);
  }
  return false;
}

void SimProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int SimProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  // Retries waits cut short by signals.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

std::unique_ptr<ControlClient> SimProcess::Control(int timeout_ms) {
  std::unique_ptr<ControlClient> c;
  ControlClient::Connect(socket_, timeout_ms, &c);
  return c;
}

std::string SimProcess::PlugId(const std::string& name) {
  auto c = Control();
  std::vector<SeatInfo> seats;
  if (!c || c->ListSeats(&seats) != 0) return {};
  for (const SeatInfo& s : seats) {
    // Only a plugged seat of that name counts; otherwise the result is empty.
    if (s.name == name && s.plugged) return s.plug_id;
  }
  return {};
}

std::unique_ptr<SeatHandle> SimProcess::OpenSeat(const std::string& name, int timeout_ms) {
  std::unique_ptr<SeatHandle> h;
  SeatHandle::Open(socket_, PlugId(name), timeout_ms, &h);
  return h;
}

BlockRead ReadBlock(SeatHandle& seat, uint16_t feature_length, bool short_form) {
  BlockRead r;
  std::vector<uint8_t> request(feature_length, 0);
  const uint8_t req[] = {0x00, 0xA5, 0xC5, 0x00, 0x00, 0x00};
  for (size_t i = 0; i < sizeof(req) && i < request.size(); ++i) request[i] = req[i];
  if (seat.SetFeature(request) != 0) return r;
  if (seat.GetFeature(feature_length, &r.header) != 0) return r;
  // A wrong marker leaves ok false and no data reports are read.
  if (r.header[1] != 0x5A) return r;
  // Header bytes past its end read as 0.
  auto at = [&](size_t i) -> uint32_t { return i < r.header.size() ? r.header[i] : 0; };
  if (short_form) {
    r.length = at(3);
    r.crc = static_cast<uint16_t>(at(6) | at(7) << 8);
  } else {
    r.length = at(3) | at(4) << 8;
    r.crc = static_cast<uint16_t>(at(7) | at(8) << 8);
  }
  const size_t payload = feature_length - 1u;
  // For feature_length 9 the payload is 8, and length 20 needs (20+7)/8 = 3 reports; the count
  // never exceeds 16.
  const size_t reports = std::min<size_t>((r.length + payload - 1) / payload, 16);
  for (size_t i = 0; i < reports; ++i) {
    std::vector<uint8_t> rep;
    if (seat.GetFeature(feature_length, &rep) != 0) return r;
    // Byte 0 is the report ID and is dropped; padding in the last report is kept, so data may
    // exceed length.
    r.data.insert(r.data.end(), rep.begin() + 1, rep.end());
  }
  r.ok = true;
  return r;
}

bool WriteBlock(SeatHandle& seat, uint16_t feature_length, bool short_form, uint8_t command,
                const std::vector<uint8_t>& block, uint16_t crc) {
  std::vector<uint8_t> header(feature_length, 0);
  // Bytes that fall beyond a short header are dropped.
  auto put = [&](size_t i, uint32_t v) {
    if (i < header.size()) header[i] = static_cast<uint8_t>(v);
  };
  const uint32_t length = static_cast<uint32_t>(block.size());
  put(1, 0xA5);
  put(2, command);
  if (short_form) {
    put(3, length);
    put(6, crc);
    put(7, crc >> 8);
  } else {
    put(3, length);
    put(4, length >> 8);
    put(7, crc);
    put(8, crc >> 8);
  }
  if (seat.SetFeature(header) != 0) return false;
  const size_t payload = feature_length - 1u;
  // The last report is zero-padded; an empty block sends the header alone.
  for (size_t pos = 0; pos < block.size(); pos += payload) {
    std::vector<uint8_t> report(feature_length, 0);
    for (size_t i = 0; i < payload && pos + i < block.size(); ++i) report[1 + i] = block[pos + i];
    if (seat.SetFeature(report) != 0) return false;
  }
  return true;
}

bool SendCommand(SeatHandle& seat, uint16_t feature_length, uint8_t command) {
  std::vector<uint8_t> frame(feature_length, 0);
  frame[1] = 0xA5;
  frame[2] = command;
  return seat.SetFeature(frame) == 0;
}

bool NextEvent(PlugWatcher& watcher, int timeout_ms, PlugEvent* event) {
  const int64_t deadline = NowNs() + int64_t{timeout_ms} * 1'000'000;
  for (;;) {
    const int err = watcher.Next(event);
    if (err == 0) return true;
    if (err != EAGAIN) return false;
    // The remainder is truncated, so under 1 ms left ends the wait.
    const int64_t left_ms = (deadline - NowNs()) / 1'000'000;
    if (left_ms <= 0) return false;
    pollfd p{watcher.fd(), POLLIN, 0};
    // poll's result is ignored: the loop calls Next again and rechecks the deadline.
    poll(&p, 1, static_cast<int>(left_ms));
  }
}

}  // namespace tremmox::seatsim::testing
