#include "platform/hid/seatsim_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>
#include <string>

#include "platform/hid/seatsim_device.h"
#include "seatsim/client/seatsim_client.h"

namespace tremmox::hid {
namespace {

// After the socket file appears, the simulator may not listen yet: connecting
// is tried again every kRetryMs, kRetries times.
constexpr int kRetryMs = 50;
constexpr int kRetries = 40;

class SeatsimWatch final : public ChangeSource {
 public:
  SeatsimWatch(int epoll_fd, int inotify_fd, int timer_fd, std::string socket_path)
      : epoll_fd_(epoll_fd),
        inotify_fd_(inotify_fd),
        timer_fd_(timer_fd),
        socket_path_(std::move(socket_path)) {
    const size_t slash = socket_path_.rfind('/');
    socket_name_ = slash == std::string::npos ? socket_path_ : socket_path_.substr(slash + 1);
  }

  ~SeatsimWatch() override {
    watcher_.reset();
    close(timer_fd_);
    if (inotify_fd_ >= 0) close(inotify_fd_);
    close(epoll_fd_);
  }

  int fd() const override { return epoll_fd_; }

  // Connects to a running simulator; `announce` reports its plugged seats as
  // arrivals (a simulator that appeared), otherwise they are only noted.
  bool Connect(bool announce) {
    std::unique_ptr<seatsim::PlugWatcher> watcher;
    // Subscribe first, then list, so that no change falls between the two.
    if (seatsim::PlugWatcher::Start(socket_path_, TMHID_IO_TIMEOUT_MS, &watcher) != 0) return false;
    std::unique_ptr<seatsim::ControlClient> control;
    std::vector<seatsim::SeatInfo> seats;
    if (seatsim::ControlClient::Connect(socket_path_, TMHID_IO_TIMEOUT_MS, &control) != 0 ||
        control->ListSeats(&seats) != 0)
      return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = watcher->fd();
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, watcher->fd(), &event) != 0) return false;
    watcher_ = std::move(watcher);
    for (const auto& seat : seats)
      if (seat.plugged) Note(seatsim::PlugKind::kArrived, seat.plug_id, announce);
    return true;
  }

  bool Next(TmHidChange* change) override {
    DrainWatcher();
    DrainInotify();
    DrainTimer();
    if (pending_.empty()) return false;
    *change = pending_.front();
    pending_.pop_front();
    return true;
  }

 private:
  // Records a seat arriving or leaving and, when `announce`, queues the change.
  // Events the listing already covered are dropped.
  void Note(seatsim::PlugKind kind, const std::string& plug_id, bool announce) {
    const bool arrived = kind == seatsim::PlugKind::kArrived;
    const bool changed = arrived ? present_.insert(plug_id).second : present_.erase(plug_id) > 0;
    if (!changed || !announce) return;
    const std::string path = MakeSeatsimPath(socket_path_, plug_id);
    if (path.empty()) return;
    TmHidChange change{};
    change.kind = arrived ? TMHID_ARRIVED : TMHID_REMOVED;
    std::memcpy(change.path, path.data(), path.size());
    pending_.push_back(change);
  }

  void DrainWatcher() {
    if (!watcher_) return;
    for (;;) {
      seatsim::PlugEvent event;
      const int error = watcher_->Next(&event);
      if (error == 0) {
        Note(event.kind, event.plug_id, true);
        continue;
      }
      if (error == EAGAIN) return;
      // The simulator has gone (or spoke nonsense): its seats have gone too.
      epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, watcher_->fd(), nullptr);
      watcher_.reset();
      const std::set<std::string> gone = present_;
      for (const auto& plug_id : gone) Note(seatsim::PlugKind::kRemoved, plug_id, true);
      // A simulator started in its place may already be listening.
      StartRetries();
      return;
    }
  }

  void DrainInotify() {
    if (inotify_fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    bool appeared = false;
    for (;;) {
      const ssize_t n = read(inotify_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && socket_name_ == event->name) appeared = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (appeared && !watcher_) StartRetries();
  }

  void DrainTimer() {
    uint64_t expirations = 0;
    if (read(timer_fd_, &expirations, sizeof expirations) == sizeof expirations && !watcher_ &&
        retries_left_ > 0)
      Retry();
  }

  void StartRetries() {
    retries_left_ = kRetries;
    Retry();
  }

  // Tries to connect; arms the timer for another try while tries are left.
  void Retry() {
    --retries_left_;
    if (Connect(true)) {
      retries_left_ = 0;
      return;
    }
    if (retries_left_ <= 0) return;
    itimerspec when{};
    when.it_value.tv_nsec = kRetryMs * 1'000'000L;
    timerfd_settime(timer_fd_, 0, &when, nullptr);
  }

  const int epoll_fd_;    // owned; holds the three below
  const int inotify_fd_;  // owned; -1 when the socket's directory cannot be watched
  const int timer_fd_;    // owned; non-blocking
  const std::string socket_path_;
  std::string socket_name_;
  std::unique_ptr<seatsim::PlugWatcher> watcher_;  // null while no simulator is followed
  std::set<std::string> present_;                  // plug identifiers of plugged seats
  std::deque<TmHidChange> pending_;
  int retries_left_ = 0;
};

bool AddToEpoll(int epoll_fd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

std::unique_ptr<ChangeSource> OpenSeatsimWatch(int* error) {
  const std::string socket_path = SeatsimSocketPath();
  const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd < 0) {
    *error = errno;
    return nullptr;
  }
  const int timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd < 0 || !AddToEpoll(epoll_fd, timer_fd)) {
    *error = errno;
    if (timer_fd >= 0) close(timer_fd);
    close(epoll_fd);
    return nullptr;
  }
  // Watching the directory is a best effort: without it a simulator that
  // starts later is not noticed, but one running now still is.
  int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd >= 0) {
    const size_t slash = socket_path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0                   ? std::string("/")
                                                           : socket_path.substr(0, slash);
    if (inotify_add_watch(inotify_fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0 ||
        !AddToEpoll(epoll_fd, inotify_fd)) {
      close(inotify_fd);
      inotify_fd = -1;
    }
  }
  std::unique_ptr<SeatsimWatch> watch;
  try {
    watch = std::make_unique<SeatsimWatch>(epoll_fd, inotify_fd, timer_fd, socket_path);
  } catch (...) {
    if (inotify_fd >= 0) close(inotify_fd);
    close(timer_fd);
    close(epoll_fd);
    throw;
  }
  watch->Connect(false);
  return watch;
}

}  // namespace tremmox::hid
