/*
 * Runs a single-threaded epoll loop that accepts Unix-socket clients, cuts their bytes into framed
 * requests for HandleRequest, and writes back replies and broadcast plug events. Start must
 * succeed before Run, because it creates the listening socket, the epoll set, the signalfd and the
 * eventfd that Run waits on. Each round of Run serves ready descriptors first. It then lets the
 * simulator bring back due seats, fires the optional tick, and only then closes the connections
 * gathered in doomed_, so no Conn is freed while a handler still holds a reference to it. Replies
 * go out through Queue and Flush, and EPOLLOUT stays registered only while a connection has unsent
 * bytes.
 */
#include "seatsim/daemon/server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tremmox::seatsim {

namespace proto = protocol;

namespace {

// Tells a live listener from a stale socket file by trying a blocking connect: success means some
// process still accepts on that path. The probe connection is closed at once.
bool AnswersAt(const sockaddr_un& addr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// Stores the descriptor itself as the event data so Run can dispatch by fd. The epoll_ctl result
// is not checked.
void AddFd(int epoll_fd, int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev);
}

}  // namespace

Server::Server(Simulator& sim) : sim_(sim) {
  // The destructor clears this sink first, so the simulator cannot call Broadcast on a destroyed
  // Server.
  sim_.SetEventSink([this](const proto::PlugEvent& e) { Broadcast(e); });
}

Server::~Server() {
  sim_.SetEventSink(nullptr);
  for (auto& [fd, c] : conns_) close(fd);
  conns_.clear();
  RemoveSocket();
  for (int fd : {listen_fd_, epoll_fd_, signal_fd_, stop_fd_}) {
    if (fd >= 0) close(fd);
  }
}

std::string Server::Start(const std::string& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path plus a terminating zero, and addr is zero-filled, so the byte
  // after the copied path is already zero; with Linux's 108-byte sun_path, paths of 1 to 107 bytes
  // pass.
  if (socket_path.empty() || socket_path.size() >= sizeof(addr.sun_path)) {
    return "socket path empty or longer than " + std::to_string(sizeof(addr.sun_path) - 1) + " bytes";
  }
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());

  struct stat st{};
  // lstat does not follow links, so a symlink at the path counts as "not a socket" and is refused;
  // only a socket nobody answers on is unlinked.
  if (lstat(socket_path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return socket_path + ": exists and is not a socket";
    if (AnswersAt(addr)) return socket_path + ": a simulator is already running there";
    unlink(socket_path.c_str());
  }

  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return std::string("socket: ") + std::strerror(errno);
  // bind creates the socket file through the process umask, so 0077 leaves it owner-only; errno is
  // saved before the umask call that follows.
  const mode_t old_mask = umask(0077);  // the socket is for this user only
  const int bound = bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  const int bind_errno = errno;
  umask(old_mask);
  if (bound != 0) return socket_path + ": " + std::strerror(bind_errno);
  if (listen(listen_fd_, 64) != 0) return std::string("listen: ") + std::strerror(errno);
  path_ = socket_path;
  // The file's device and inode are remembered so RemoveSocket unlinks only this file, not one a
  // later simulator bound at the same path; if lstat fails they stay 0.
  if (lstat(path_.c_str(), &st) == 0) {
    socket_dev_ = st.st_dev;
    socket_ino_ = st.st_ino;
  }

  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0) return std::string("epoll: ") + std::strerror(errno);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // A signalfd only receives signals that are blocked, which is why Start requires SIGINT and
  // SIGTERM to be blocked in every thread beforehand.
  signal_fd_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signal_fd_ < 0 || stop_fd_ < 0) return std::string("signalfd/eventfd: ") + std::strerror(errno);
  AddFd(epoll_fd_, listen_fd_, EPOLLIN);
  AddFd(epoll_fd_, signal_fd_, EPOLLIN);
  AddFd(epoll_fd_, stop_fd_, EPOLLIN);
  return {};
}

void Server::SetTick(int period_ms, std::function<void()> tick) {
  tick_ms_ = period_ms;
  tick_ = std::move(tick);
  // Setting the next tick to now makes the first tick fire at the end of Run's first round.
  next_tick_ns_ = MonotonicNs();
}

void Server::RequestStop() {
  const uint64_t one = 1;
  // Each write adds 1 to the eventfd counter, so repeated requests before Run reads it just raise
  // the count; one read clears it.
  if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof(one));
}

void Server::Watch(int fd, std::function<void()> on_readable) {
  watched_[fd] = std::move(on_readable);
  AddFd(epoll_fd_, fd, EPOLLIN);
}

void Server::Unwatch(int fd) {
  // Only descriptors that are actually watched are removed from epoll, so a second Unwatch of the
  // same fd does nothing.
  if (watched_.erase(fd) != 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
}

// Picks the earlier of the simulator's next seat return and the next tick, both in CLOCK_MONOTONIC
// ns, and rounds the time left up to whole ms, so epoll_wait does not wake just before a deadline.
// For example, 1.2 ms left gives (1'200'000 + 999'999) / 1'000'000 = 2. The result is capped at 60
// s; -1 blocks until an event.
int Server::TimeoutMs() const {
  int64_t next = -1;
  if (auto d = sim_.NextDeadline()) next = *d;
  if (tick_ms_ > 0 && (next < 0 || next_tick_ns_ < next)) next = next_tick_ns_;
  if (next < 0) return -1;
  const int64_t left = next - MonotonicNs();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((left + 999'999) / 1'000'000, 60'000));
}

void Server::Run() {
  epoll_event events[64];
  while (!stop_) {
    const int n = epoll_wait(epoll_fd_, events, 64, TimeoutMs());
    // EINTR just starts a new round; any other failure leaves the loop, and the socket file is
    // still removed below.
    if (n < 0 && errno != EINTR) break;
    // Once a stop arrives, the remaining events of this batch are skipped.
    for (int i = 0; i < n && !stop_; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listen_fd_) {
        Accept();
      } else if (fd == signal_fd_) {
        signalfd_siginfo info{};
        // Drains every queued signal; the descriptor is non-blocking, so read returns -1 when none
        // is left.
        while (read(signal_fd_, &info, sizeof(info)) == sizeof(info)) {
          sim_.Log(std::string("stopping on ") + (info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM"));
          stop_ = true;
        }
      } else if (fd == stop_fd_) {
        uint64_t v;
        (void)!read(stop_fd_, &v, sizeof(v));
        stop_ = true;
      } else if (auto w = watched_.find(fd); w != watched_.end()) {
        // The copy keeps the callable alive even if it erases its own map entry while running.
        const std::function<void()> on_readable = w->second;  // may Unwatch itself
        on_readable();
      } else {
        auto it = conns_.find(fd);
        // A descriptor that an earlier callback in this batch unwatched lands here and is skipped.
        if (it == conns_.end()) continue;
        Conn& c = *it->second;
        if (events[i].events & EPOLLOUT) Flush(c);
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) OnReadable(c);
      }
    }
    const int64_t now = MonotonicNs();
    // Due seat returns and the tick run after I/O in every round, whether epoll_wait woke for an
    // event or on its timeout.
    sim_.RunDue(now);
    if (tick_ms_ > 0 && now >= next_tick_ns_) {
      tick_();
      // The next tick is counted from now, not from the missed deadline, so a late round delays
      // later ticks instead of firing a burst.
      next_tick_ns_ = now + int64_t{tick_ms_} * 1'000'000;
    }
    // A connection can be doomed more than once in a round (Queue, Flush and OnReadable all push);
    // Close ignores descriptors it has already erased.
    for (int fd : doomed_) Close(fd);
    doomed_.clear();
  }
  // Let the answer to a quit request reach its asker.
  for (auto& [fd, c] : conns_) Flush(*c);
  RemoveSocket();
}

void Server::Accept() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN, or a transient error: try at the next wake-up
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    // Connections are keyed by descriptor, which is how Run maps an epoll event back to its Conn.
    AddFd(epoll_fd_, fd, EPOLLIN | EPOLLRDHUP);
    conns_[fd] = std::move(c);
  }
}

void Server::OnReadable(Conn& c) {
  if (c.closing) {
    // Only the pending answer matters now; drop what else arrives.
    uint8_t sink[4096];
    // Reads until EOF, EAGAIN or an error; the connection is closed by Flush or Process once its
    // answer is out, not here.
    while (read(c.fd, sink, sizeof(sink)) > 0) {
    }
    return;
  }
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = recv(c.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n > 0) {
      // Process consumes only complete frames, so a partial tail stays in c.in until more bytes
      // arrive.
      c.in.insert(c.in.end(), chunk, chunk + n);
      Process(c);
      // After a quit request or a refused frame, reading stops; what is left waits in the kernel
      // buffer.
      if (c.closing || stop_) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // n == 0 is the peer's EOF.
    doomed_.push_back(c.fd);  // closed by the peer, or broken
    return;
  }
}

// Walks c.in frame by frame with pos. FrameSize returns a frame's full length including its length
// prefix, 0 while the frame is incomplete, and a negative value for a refused frame. A frame of
// size bytes hands size − kLengthBytes body bytes, starting after the prefix, to HandleRequest.
void Server::Process(Conn& c) {
  size_t pos = 0;
  while (!c.closing) {
    const std::span<const uint8_t> rest(c.in.data() + pos, c.in.size() - pos);
    const long size = proto::FrameSize(rest);
    if (size == 0) break;
    if (size < 0) {
      sim_.Log("refused a message announced longer than " + std::to_string(proto::kMaxBody) +
               " bytes (or too short for a header); closing that connection");
      // The min guards a buffer shorter than the length prefix, giving an empty span instead of
      // one out of range.
      Queue(c, OversizeReply(rest.subspan(std::min(rest.size(), proto::kLengthBytes))));
      c.closing = true;
      break;
    }
    const HandlerResult r =
        HandleRequest(sim_, c.peer, rest.subspan(proto::kLengthBytes, size - proto::kLengthBytes));
    // pos moves past the frame even when the request needs no reply.
    pos += static_cast<size_t>(size);
    if (r.reply) Queue(c, r.message);
    if (r.quit) {
      sim_.Log("stopping on request");
      stop_ = true;
      // Frames after a quit request are left unprocessed.
      break;
    }
  }
  // Consumed bytes are erased once per call, not once per frame, and any incomplete tail is kept.
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(std::min(pos, c.in.size())));
  if (c.closing) {
    c.in.clear();
    // Shutting down the read side stops further requests. If nothing is pending, the connection is
    // closed this round; otherwise Flush dooms it once the answer has gone.
    shutdown(c.fd, SHUT_RD);
    if (c.out.empty()) doomed_.push_back(c.fd);
  }
}

void Server::Queue(Conn& c, const std::vector<uint8_t>& message) {
  // Example: with 4 MiB − 100 bytes still unsent, a 200-byte message passes kMaxPending, so the
  // whole backlog is discarded and the client is dropped.
  if (c.out.size() + message.size() > kMaxPending) {
    sim_.Log("dropping a client that does not read its answers");
    c.out.clear();
    c.closing = true;
    doomed_.push_back(c.fd);
    return;
  }
  c.out.insert(c.out.end(), message.begin(), message.end());
  // Sending at once means most replies go out without waiting for EPOLLOUT.
  Flush(c);
}

void Server::Flush(Conn& c) {
  size_t sent = 0;
  while (sent < c.out.size()) {
    const ssize_t n = send(c.fd, c.out.data() + sent, c.out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // Any other error, or send returning 0, loses the rest of the output and closes the
    // connection.
    c.out.clear();
    doomed_.push_back(c.fd);
    return;
  }
  c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(sent));
  // A closing connection is doomed here once its last byte has gone.
  if (c.out.empty() && c.closing) doomed_.push_back(c.fd);
  UpdateInterest(c);
}

// Calls epoll_ctl only when the wish for EPOLLOUT changes, tracked in want_out. EPOLLOUT is
// dropped once out drains, so level-triggered epoll does not keep waking on a writable socket.
void Server::UpdateInterest(Conn& c) {
  const bool want = !c.out.empty();
  if (want == c.want_out) return;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | (want ? EPOLLOUT : 0u);
  ev.data.fd = c.fd;
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &ev);
  c.want_out = want;
}

void Server::Close(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;  // already closed this round
  // The descriptor leaves the epoll set before close, while its number still refers to this
  // connection.
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  // Unread input would turn the close into a reset, which can cost the peer
  // the answer still on its way; take it first.
  uint8_t sink[4096];
  while (recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
  }
  close(fd);
  conns_.erase(it);
}

// Encodes the event once and queues it to every subscriber that is not closing. Queue only pushes
// to doomed_ and never erases from conns_, so the loop over conns_ stays valid even when a slow
// subscriber is dropped.
void Server::Broadcast(const proto::PlugEvent& event) {
  std::vector<uint8_t> message;
  proto::BeginEvent(&message);
  proto::Writer w(&message);
  proto::EncodePlugEvent(w, event);
  proto::EndMessage(&message);
  for (auto& [fd, c] : conns_) {
    if (c->peer.kind == Peer::Kind::kSubscriber && !c->closing) Queue(*c, message);
  }
}

void Server::RemoveSocket() {
  if (path_.empty()) return;
  struct stat st{};
  // Unlinks only when device and inode still match the socket this server bound.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_) {
    unlink(path_.c_str());
  }
  // Clearing path_ makes the call from the destructor after Run a no-op.
  path_.clear();
}

}  // namespace tremmox::seatsim
