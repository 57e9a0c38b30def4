/*
 * Implements the simulator client on a Unix stream socket that is nonblocking from the start.
 * Connection frames each request, sends it against a deadline, gathers incoming bytes in buffer_
 * and cuts whole frames off its front. Call matches replies to requests by op and sequence number.
 * ControlClient, SeatHandle and PlugWatcher each own one Connection: they encode a payload with
 * the protocol helpers, call, and decode into a local value that reaches the caller only if
 * decoding succeeds. Once a Connection sets broken_, its later calls fail with ENODEV.
 */
#include "seatsim/client/seatsim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tremmox::seatsim {

namespace proto = protocol;

namespace {

// Monotonic nanoseconds, so wall-clock changes cannot stretch or shorten a deadline.
int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
int RemainingMs(int64_t deadline_ns) {
  // Rounding up means poll never gets 0 while time is still left. For example, 1 ns left gives 1
  // ms, and 1.5 ms left gives (1,500,000 + 999,999) / 1,000,000 = 2.
  const int64_t left = deadline_ns - NowNs();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999'999) / 1'000'000);
}

// One place that says which socket errors mean "the simulator has gone".
int MapSocketError(int err) {
  // These errors all mean the peer has closed, so callers only need to test ENODEV.
  switch (err) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
      return ENODEV;
    default:
      return err;
  }
}

const char* NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to the empty string is treated as unset.
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

}  // namespace

std::string DefaultSocketPath() {
  if (const char* path = NonEmptyEnv("TREMMOX_SEATSIM_SOCKET")) return path;
  if (const char* dir = NonEmptyEnv("XDG_RUNTIME_DIR")) {
    return std::string(dir) + "/tremmox-seatsim.sock";
  }
  // Includes the uid so each user falls back to a separate socket file.
  return "/tmp/tremmox-seatsim-" + std::to_string(getuid()) + ".sock";
}

// ---------------------------------------------------------------------------
// Connection

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

int Connection::Connect(const std::string& socket_path, int timeout_ms,
                        std::unique_ptr<Connection>* out) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An empty path is reported the same way as a path with no simulator behind it.
  if (socket_path.empty()) return ENOENT;
  // addr is zeroed and the copy adds no terminator, so the path must be at least one byte shorter
  // than sun_path to leave a terminating zero.
  if (socket_path.size() >= sizeof(addr.sun_path)) return ENAMETOOLONG;
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // One deadline covers both the backlog retries and the wait for an in-progress connect.
  const int64_t deadline = NowNs() + int64_t{timeout_ms} * 1'000'000;
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    // The connect finishes in the background: wait until the socket is writable, then SO_ERROR
    // holds its result. A poll time-out gives ETIMEDOUT; otherwise the socket error, or errno if
    // poll or getsockopt itself failed.
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int n = poll(&p, 1, RemainingMs(deadline));
      int so_error = 0;
      socklen_t len = sizeof(so_error);
      if (n == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) == 0 && so_error == 0) {
        break;
      }
      close(fd);
      return n == 0 ? ETIMEDOUT : (so_error != 0 ? so_error : errno);
    }
    if (err == EAGAIN) {
      // The listening backlog is full: the simulator is busy or stalled.
      if (RemainingMs(deadline) == 0) {
        close(fd);
        return ETIMEDOUT;
      }
      // Sleeps 2 ms before trying again, so a full backlog is not retried in a busy loop.
      poll(nullptr, 0, 2);
      continue;
    }
    close(fd);
    return err;
  }
  // The connect time-out is also kept as the per-call time-out.
  out->reset(new Connection(fd, timeout_ms));
  return 0;
}

// MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. If the deadline passes before any byte
// was sent, the stream stays whole and the connection stays usable.
int Connection::SendAll(std::span<const uint8_t> bytes, int64_t deadline_ns) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN) {
      // Any other error marks the connection broken, so every later Call returns ENODEV at once.
      broken_ = true;
      return MapSocketError(err);
    }
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, RemainingMs(deadline_ns)) == 0) {
      // Part of a message may be on its way; the stream cannot be trusted.
      if (sent > 0) broken_ = true;
      return ETIMEDOUT;
    }
  }
  return 0;
}

int Connection::Fill() {
  uint8_t chunk[16384];
  bool got = false;
  for (;;) {
    const ssize_t n = recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n > 0) {
      buffer_.insert(buffer_.end(), chunk, chunk + n);
      got = true;
      // Bound what a misbehaving peer can make us hold.
      if (buffer_.size() > 4 * (proto::kMaxBody + proto::kLengthBytes)) break;
      continue;
    }
    // recv returning 0 is an orderly close by the simulator.
    if (n == 0) {
      broken_ = true;
      return ENODEV;
    }
    const int err = errno;
    if (err == EINTR) continue;
    // The socket is drained: success if this call read anything, otherwise EAGAIN.
    if (err == EAGAIN) return got ? 0 : EAGAIN;
    broken_ = true;
    return MapSocketError(err);
  }
  return 0;
}

// Returns true when it has an outcome: a whole message (error 0) or bad framing (EBADMSG, and the
// connection is broken). Returns false when no whole frame is buffered yet. A positive FrameSize
// is the frame's length including its length prefix.
bool Connection::TakeMessage(std::vector<uint8_t>* body, int* error) {
  const long size = proto::FrameSize(buffer_);
  if (size < 0) {
    broken_ = true;
    *error = EBADMSG;
    return true;
  }
  if (size == 0) return false;
  // The body excludes the length prefix. Erasing the frame puts the next frame at the front of
  // buffer_.
  body->assign(buffer_.begin() + static_cast<long>(proto::kLengthBytes), buffer_.begin() + size);
  buffer_.erase(buffer_.begin(), buffer_.begin() + size);
  *error = 0;
  return true;
}

// Looks in the buffer before polling, because a frame that arrived together with an earlier one
// may already be held and the socket would never become readable for it. If poll is interrupted,
// Fill returns EAGAIN and the loop waits again.
int Connection::ReceiveUntil(std::vector<uint8_t>* body, int64_t deadline_ns) {
  for (;;) {
    int error = 0;
    if (TakeMessage(body, &error)) return error;
    if (broken_) return ENODEV;
    pollfd p{fd_, POLLIN, 0};
    const int n = poll(&p, 1, RemainingMs(deadline_ns));
    if (n == 0) return ETIMEDOUT;
    if (n < 0 && errno != EINTR) return errno;
    const int filled = Fill();
    if (filled != 0 && filled != EAGAIN) {
      // The peer may have closed after its last message: take that first.
      if (TakeMessage(body, &error)) return error;
      return filled;
    }
  }
}

int Connection::Call(proto::Op op, std::span<const uint8_t> request_payload,
                     std::vector<uint8_t>* payload) {
  if (broken_) return ENODEV;
  uint32_t seq = next_seq_++;
  // Sequence 0 is never used. For example, next_seq_ = 0xFFFFFFFF is used as is; the following
  // call would get 0, skips it and takes 1.
  if (seq == 0) seq = next_seq_++;
  std::vector<uint8_t> message;
  proto::BeginRequest(&message, op, seq);
  message.insert(message.end(), request_payload.begin(), request_payload.end());
  // Checked before anything is sent, so an oversized request leaves the connection usable.
  if (message.size() - proto::kLengthBytes > proto::kMaxBody) return EMSGSIZE;
  proto::EndMessage(&message);

  // One deadline covers the send and every receive, so the whole call waits at most timeout_ms_.
  const int64_t deadline = NowNs() + int64_t{timeout_ms_} * 1'000'000;
  if (const int err = SendAll(message, deadline)) return err;
  std::vector<uint8_t> body;
  for (;;) {
    if (const int err = ReceiveUntil(&body, deadline)) return err;
    proto::Header header;
    std::span<const uint8_t> reply;
    if (!proto::ParseBody(body, &header, &reply)) {
      broken_ = true;
      return EBADMSG;
    }
    // Anything else is a late answer to an earlier call that timed out.
    if (header.op != (static_cast<uint16_t>(op) | proto::kReplyBit) || header.seq != seq) continue;
    // The simulator's error code is passed on as is, and *payload is left untouched.
    if (header.error != 0) return header.error;
    payload->assign(reply.begin(), reply.end());
    return 0;
  }
}

// The bytes are not framed, so they may leave the stream out of step.
int Connection::SendRaw(std::span<const uint8_t> bytes) {
  if (broken_) return ENODEV;
  return SendAll(bytes, NowNs() + int64_t{timeout_ms_} * 1'000'000);
}

// Returns the next message whatever its op or seq.
int Connection::ReceiveBody(std::vector<uint8_t>* body) {
  return ReceiveUntil(body, NowNs() + int64_t{timeout_ms_} * 1'000'000);
}

// Reads at most once without waiting. If Fill read bytes but no frame is whole yet, it returns
// EAGAIN. A last message buffered before the peer closed is returned first, and ENODEV comes on
// the next call through broken_.
int Connection::TryReceiveBody(std::vector<uint8_t>* body) {
  int error = 0;
  if (TakeMessage(body, &error)) return error;
  if (broken_) return ENODEV;
  const int filled = Fill();
  if (TakeMessage(body, &error)) return error;
  return filled == 0 ? EAGAIN : filled;
}

// ---------------------------------------------------------------------------
// ControlClient

namespace {

// Encodes a single text field; used for seat names and plug identifiers.
std::vector<uint8_t> TextPayload(const std::string& text) {
  std::vector<uint8_t> p;
  proto::Writer w(&p);
  proto::EncodeText(w, text);
  return p;
}

}  // namespace

int ControlClient::Connect(const std::string& socket_path, int timeout_ms,
                           std::unique_ptr<ControlClient>* out) {
  std::unique_ptr<Connection> conn;
  if (const int err = Connection::Connect(socket_path, timeout_ms, &conn)) return err;
  out->reset(new ControlClient(std::move(conn)));
  return 0;
}

int ControlClient::ListSeats(std::vector<SeatInfo>* seats) {
  std::vector<uint8_t> reply;
  if (const int err = conn_->Call(proto::Op::kListSeats, {}, &reply)) return err;
  std::vector<SeatInfo> decoded;
  if (!proto::DecodeSeatList(reply, &decoded)) return EBADMSG;
  *seats = std::move(decoded);
  return 0;
}

// The reply payload is thrown away; only the error code matters.
int ControlClient::SeatCall(proto::Op op, const std::string& seat) {
  std::vector<uint8_t> reply;
  return conn_->Call(op, TextPayload(seat), &reply);
}

int ControlClient::Plug(const std::string& seat) { return SeatCall(proto::Op::kPlug, seat); }
int ControlClient::Unplug(const std::string& seat) { return SeatCall(proto::Op::kUnplug, seat); }
int ControlClient::ClearFaults(const std::string& seat) {
  return SeatCall(proto::Op::kClearFaults, seat);
}

int ControlClient::Restart(const std::string& seat, uint32_t delay_ms) {
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeRestart(w, seat, delay_ms);
  return conn_->Call(proto::Op::kRestart, p, &reply);
}

int ControlClient::SetFault(const std::string& seat, const FaultSetting& setting) {
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeSetFault(w, seat, setting);
  return conn_->Call(proto::Op::kSetFault, p, &reply);
}

int ControlClient::QueryFrames(const std::string& seat, uint64_t from_seq, uint32_t max,
                               FramesPage* page) {
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeFramesQuery(w, {seat, from_seq, max});
  if (const int err = conn_->Call(proto::Op::kQueryFrames, p, &reply)) return err;
  FramesPage decoded;
  if (!proto::DecodeFramesPage(reply, &decoded)) return EBADMSG;
  *page = std::move(decoded);
  return 0;
}

// Fetches pages, each starting at the previous page's next_seq, until a page comes back empty. The
// maximum count leaves the page size to the simulator. Frames are gathered locally, so an error
// part-way leaves *frames unchanged.
int ControlClient::AllFrames(const std::string& seat, uint64_t from_seq,
                             std::vector<FrameRecord>* frames) {
  std::vector<FrameRecord> all;
  for (;;) {
    FramesPage page;
    if (const int err = QueryFrames(seat, from_seq, 0xFFFFFFFFu, &page)) return err;
    if (page.frames.empty()) break;
    all.insert(all.end(), page.frames.begin(), page.frames.end());
    from_seq = page.next_seq;
  }
  *frames = std::move(all);
  return 0;
}

int ControlClient::GetSeatState(const std::string& seat, SeatState* state) {
  std::vector<uint8_t> reply;
  if (const int err = conn_->Call(proto::Op::kSeatState, TextPayload(seat), &reply)) return err;
  SeatState decoded;
  if (!proto::DecodeSeatState(reply, &decoded)) return EBADMSG;
  *state = std::move(decoded);
  return 0;
}

int ControlClient::Quit() {
  std::vector<uint8_t> reply;
  return conn_->Call(proto::Op::kQuit, {}, &reply);
}

// ---------------------------------------------------------------------------
// SeatHandle

int SeatHandle::Open(const std::string& socket_path, const std::string& plug_id, int timeout_ms,
                     std::unique_ptr<SeatHandle>* out) {
  // If the Open op fails, conn is destroyed here and its socket is closed.
  std::unique_ptr<Connection> conn;
  if (const int err = Connection::Connect(socket_path, timeout_ms, &conn)) return err;
  std::vector<uint8_t> reply;
  if (const int err = conn->Call(proto::Op::kOpen, TextPayload(plug_id), &reply)) return err;
  out->reset(new SeatHandle(std::move(conn), plug_id));
  return 0;
}

int SeatHandle::Write(std::span<const uint8_t> report, uint32_t* taken) {
  // Only the protocol limit is checked here; the seat's own report length is checked by the
  // simulator.
  if (report.size() > proto::kMaxReport) return EMSGSIZE;
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeBytes(w, report);
  if (const int err = conn_->Call(proto::Op::kWrite, p, &reply)) return err;
  uint32_t n = 0;
  if (!proto::DecodeU32(reply, &n)) return EBADMSG;
  *taken = n;
  return 0;
}

int SeatHandle::GetAttributes(Attributes* attributes) {
  std::vector<uint8_t> reply;
  if (const int err = conn_->Call(proto::Op::kGetAttributes, {}, &reply)) return err;
  Attributes a;
  if (!proto::DecodeAttributes(reply, &a)) return EBADMSG;
  *attributes = a;
  return 0;
}

int SeatHandle::GetCaps(Caps* caps) {
  std::vector<uint8_t> reply;
  if (const int err = conn_->Call(proto::Op::kGetCaps, {}, &reply)) return err;
  Caps c;
  if (!proto::DecodeCaps(reply, &c)) return EBADMSG;
  *caps = c;
  return 0;
}

int SeatHandle::GetIndexedString(uint32_t index, std::u16string* text) {
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeU32(w, index);
  if (const int err = conn_->Call(proto::Op::kGetString, p, &reply)) return err;
  std::u16string s;
  if (!proto::DecodeUnits(reply, &s)) return EBADMSG;
  *text = std::move(s);
  return 0;
}

int SeatHandle::SetFeature(std::span<const uint8_t> report) {
  if (report.size() > proto::kMaxReport) return EMSGSIZE;
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeBytes(w, report);
  return conn_->Call(proto::Op::kSetFeature, p, &reply);
}

int SeatHandle::GetFeature(uint32_t length, std::vector<uint8_t>* report) {
  if (length > proto::kMaxReport) return EMSGSIZE;
  std::vector<uint8_t> p, reply;
  proto::Writer w(&p);
  proto::EncodeU32(w, length);
  if (const int err = conn_->Call(proto::Op::kGetFeature, p, &reply)) return err;
  std::vector<uint8_t> bytes;
  // The caller always gets exactly `length` bytes or an error.
  if (!proto::DecodeBytes(reply, &bytes) || bytes.size() != length) return EBADMSG;
  *report = std::move(bytes);
  return 0;
}

// ---------------------------------------------------------------------------
// PlugWatcher

int PlugWatcher::Start(const std::string& socket_path, int timeout_ms,
                       std::unique_ptr<PlugWatcher>* out) {
  // The subscription is made on this connection only, and events then arrive on it without being
  // requested.
  std::unique_ptr<Connection> conn;
  if (const int err = Connection::Connect(socket_path, timeout_ms, &conn)) return err;
  std::vector<uint8_t> reply;
  if (const int err = conn->Call(proto::Op::kSubscribe, {}, &reply)) return err;
  out->reset(new PlugWatcher(std::move(conn)));
  return 0;
}

// Uses TryReceiveBody, so it never waits. Messages that are not events are skipped.
int PlugWatcher::Next(PlugEvent* event) {
  std::vector<uint8_t> body;
  for (;;) {
    if (const int err = conn_->TryReceiveBody(&body)) return err;
    proto::Header header;
    std::span<const uint8_t> payload;
    if (!proto::ParseBody(body, &header, &payload)) return EBADMSG;
    if (header.op != static_cast<uint16_t>(proto::Op::kEvent)) continue;
    PlugEvent e;
    if (!proto::DecodePlugEvent(payload, &e)) return EBADMSG;
    *event = std::move(e);
    return 0;
  }
}

}  // namespace tremmox::seatsim
