// Client of tremmox-seatsim: the virtual-seat backend of the HID services
// module, the tests and `tremmox-seatsim ctl` reach the simulator through
// this library.
//
// Conventions for every function below
// - Returns 0 on success or an errno value on failure; outputs are written
//   only on success.
// - Blocks for at most the time-out given at connection (kDefaultTimeoutMs
//   unless told), then fails with ETIMEDOUT. The connection stays usable
//   after a time-out: a late answer is recognised by its sequence number and
//   dropped.
// - ENODEV: the simulator has gone (connection closed or reset; every later
//   call on this object fails the same way), or the seat of a SeatHandle has
//   left. ENOENT: no simulator at the socket path, or no such seat or plug.
//   Other values come from the simulator (EMSGSIZE, EINVAL, EIO, EPIPE ...).
// - An object is used by one thread at a time; different objects are
//   independent, and any number may be open on one simulator and one seat.
// - Objects own their socket; destroying one closes it. No signal is raised
//   on a broken connection (SIGPIPE is suppressed per send).
#ifndef TREMMOX_SEATSIM_CLIENT_SEATSIM_CLIENT_H
#define TREMMOX_SEATSIM_CLIENT_SEATSIM_CLIENT_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {

using protocol::ActiveFault;
using protocol::Attributes;
using protocol::Caps;
using protocol::Fault;
using protocol::FaultSetting;
using protocol::FrameRecord;
using protocol::FramesPage;
using protocol::PlugEvent;
using protocol::PlugKind;
using protocol::SeatCounters;
using protocol::SeatInfo;
using protocol::SeatState;

constexpr int kDefaultTimeoutMs = 1000;

// The simulator's socket path: $TREMMOX_SEATSIM_SOCKET when set and not
// empty, else $XDG_RUNTIME_DIR/tremmox-seatsim.sock when that is set and not
// empty, else /tmp/tremmox-seatsim-<uid>.sock.
std::string DefaultSocketPath();

// One connection to the simulator, with framing, sequence numbers and
// time-outs. The three classes below are built on it.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to `socket_path`. ENOENT / ECONNREFUSED: no simulator there;
  // ENAMETOOLONG: the path does not fit a Unix socket address.
  static int Connect(const std::string& socket_path, int timeout_ms,
                     std::unique_ptr<Connection>* out);

  // Sends one request and waits for its reply. On success *payload holds
  // the reply's payload (empty when none); a reply with an error gives that
  // error.
  int Call(protocol::Op op, std::span<const uint8_t> request_payload,
           std::vector<uint8_t>* payload);

  // Sends raw bytes as they are, for tests of malformed input.
  int SendRaw(std::span<const uint8_t> bytes);
  // Waits for the next whole message (any op, any seq) and returns its body.
  int ReceiveBody(std::vector<uint8_t>* body);
  // Takes a whole message already received, without waiting: 0 and *body,
  // EAGAIN when none is complete yet, ENODEV when the peer has gone.
  int TryReceiveBody(std::vector<uint8_t>* body);

  int fd() const { return fd_; }
  int timeout_ms() const { return timeout_ms_; }

 private:
  Connection(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms) {}
  int SendAll(std::span<const uint8_t> bytes, int64_t deadline_ns);
  int ReceiveUntil(std::vector<uint8_t>* body, int64_t deadline_ns);
  // Moves bytes the socket holds now into buffer_: 0, EAGAIN or ENODEV.
  int Fill();
  bool TakeMessage(std::vector<uint8_t>* body, int* error);

  int fd_ = -1;
  int timeout_ms_ = kDefaultTimeoutMs;
  uint32_t next_seq_ = 1;
  bool broken_ = false;
  std::vector<uint8_t> buffer_;
};

// Enumeration, control and queries.
class ControlClient {
 public:
  static int Connect(const std::string& socket_path, int timeout_ms,
                     std::unique_ptr<ControlClient>* out);

  // Every configured seat, plugged or not, in configuration order. Present
  // seats are those with `plugged` set; `plug_id` is what SeatHandle::Open
  // takes.
  int ListSeats(std::vector<SeatInfo>* seats);

  // `seat` is a seat's name or its current plug identifier.
  // Plug: comes in under a new plug identifier (EALREADY when plugged).
  // Unplug: leaves at once; sessions on it answer ENODEV.
  // Restart: leaves and comes back under a new plug identifier after
  //   `delay_ms` (protocol::kSeatDefaultDelay: the seat's configured delay).
  int Plug(const std::string& seat);
  int Unplug(const std::string& seat);
  int Restart(const std::string& seat, uint32_t delay_ms = protocol::kSeatDefaultDelay);
  int SetFault(const std::string& seat, const FaultSetting& setting);
  int ClearFaults(const std::string& seat);
  // Frames recorded with sequence number >= from_seq, at most `max` of them
  // (the simulator may return fewer; ask again from page.next_seq).
  int QueryFrames(const std::string& seat, uint64_t from_seq, uint32_t max, FramesPage* page);
  // Every frame still held with sequence number >= from_seq, page by page.
  int AllFrames(const std::string& seat, uint64_t from_seq, std::vector<FrameRecord>* frames);
  int GetSeatState(const std::string& seat, SeatState* state);
  // Stops the simulator (it answers first).
  int Quit();

  Connection& connection() { return *conn_; }

 private:
  explicit ControlClient(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}
  int SeatCall(protocol::Op op, const std::string& seat);
  std::unique_ptr<Connection> conn_;
};

// One open handle on one plug of a seat.
class SeatHandle {
 public:
  // ENOENT: no seat is plugged in under `plug_id` (it left, or never was).
  static int Open(const std::string& socket_path, const std::string& plug_id, int timeout_ms,
                  std::unique_ptr<SeatHandle>* out);

  // One output report, report id in byte 0. *taken: the bytes the seat took
  // (fewer than the report on a short write). EMSGSIZE: the length is not
  // the seat's output report length; EINVAL: byte 0 is not 0.
  int Write(std::span<const uint8_t> report, uint32_t* taken);
  int GetAttributes(Attributes* attributes);
  int GetCaps(Caps* caps);
  // ENOENT: the seat has no string with that index.
  int GetIndexedString(uint32_t index, std::u16string* text);
  // Feature report, report id in byte 0, at most the seat's feature report
  // length (shorter ones are padded with zeros; longer: EMSGSIZE).
  int SetFeature(std::span<const uint8_t> report);
  // Reads one feature report of `length` bytes (at least the seat's feature
  // report length, else EMSGSIZE; bytes past it are zero), report id first.
  int GetFeature(uint32_t length, std::vector<uint8_t>* report);

  const std::string& plug_id() const { return plug_id_; }

 private:
  SeatHandle(std::unique_ptr<Connection> conn, std::string plug_id)
      : conn_(std::move(conn)), plug_id_(std::move(plug_id)) {}
  std::unique_ptr<Connection> conn_;
  std::string plug_id_;
};

// Arrival and removal of seats, on a connection of its own. fd() becomes
// readable (poll/epoll) when events wait or the simulator has gone.
// Subscribe first, then list seats, so that no change falls between.
class PlugWatcher {
 public:
  static int Start(const std::string& socket_path, int timeout_ms,
                   std::unique_ptr<PlugWatcher>* out);

  // Never blocks. 0 and *event when one waits; EAGAIN when none waits;
  // ENODEV when the simulator has gone (the fd then stays readable). Once
  // fd() is readable, call it until it gives something other than 0: several
  // events may arrive in one read.
  int Next(PlugEvent* event);
  int fd() const { return conn_->fd(); }

 private:
  explicit PlugWatcher(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}
  std::unique_ptr<Connection> conn_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_CLIENT_SEATSIM_CLIENT_H
