/*
 * TmHidMonitor joins the udev and seatsim change sources behind one epoll descriptor, and adds an
 * eventfd that is kept readable while changes wait in queue_. Open builds that epoll set and keeps
 * whichever sources open; it fails only when none of them does. Next, under lock_, drains every
 * source into the queue and hands out the front entry. It then sets or clears the eventfd
 * according to what remains, so a caller waiting on the epoll descriptor wakes again for work
 * already queued.
 */
#include "platform/hid/change_monitor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hid/seatsim_watch.h"
#include "platform/hid/udev_watch.h"

namespace {

// Level-triggered EPOLLIN: the descriptor stays ready for as long as data is there.
bool Watch(int epoll_fd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

int TmHidMonitor::Open(std::unique_ptr<TmHidMonitor>* monitor) {
  const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd < 0) return errno;
  // Non-blocking, so draining an empty counter in Next returns at once instead of blocking.
  const int pending_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (pending_fd < 0) {
    const int error = errno;
    close(epoll_fd);
    return error;
  }
  // From here on, result owns both descriptors, and every early return closes them through its
  // destructor.
  std::unique_ptr<TmHidMonitor> result(new TmHidMonitor(epoll_fd, pending_fd));
  if (!Watch(epoll_fd, pending_fd)) return errno;

  int udev_error = 0;
  int seatsim_error = 0;
  auto udev = tremmox::hid::OpenUdevWatch(&udev_error);
  auto seatsim = tremmox::hid::OpenSeatsimWatch(&seatsim_error);
  // A source that failed to open is skipped; its error is kept in case no source opens at all.
  for (auto* source : {&udev, &seatsim}) {
    if (*source == nullptr) continue;
    if (!Watch(epoll_fd, (*source)->fd())) return errno;
    result->sources_.push_back(std::move(*source));
  }
  // With no source open, the udev error is preferred, and seatsim's error is used only if udev
  // gave none.
  if (result->sources_.empty()) return udev_error != 0 ? udev_error : seatsim_error;
  *monitor = std::move(result);
  return 0;
}

TmHidMonitor::~TmHidMonitor() {
  // Sources are cleared first, while the epoll descriptor that watches them is still open.
  sources_.clear();
  close(pending_fd_);
  close(epoll_fd_);
}

bool TmHidMonitor::Next(TmHidChange* change) {
  std::lock_guard<std::mutex> hold(lock_);
  // Sources may hold several changes behind one wake-up (the simulator's
  // events arrive in batches): take them all, so that what is left is in
  // the queue and pending_fd_ keeps the monitor readable for it.
  for (const auto& source : sources_) {
    TmHidChange next{};
    while (source->Next(&next)) queue_.push_back(next);
  }
  uint64_t count = 0;
  if (queue_.empty()) {
    (void)!read(pending_fd_, &count, sizeof count);
    return false;
  }
  *change = queue_.front();
  queue_.pop_front();
  if (queue_.empty()) {
    (void)!read(pending_fd_, &count, sizeof count);
  } else {
    // For example, with 3 entries queued, one is taken and 2 remain, so the counter is made
    // nonzero to keep the monitor readable.
    count = 1;
    (void)!write(pending_fd_, &count, sizeof count);
  }
  return true;
}
