// The device-change monitor behind TmHid_MonitorOpen: one epoll descriptor
// over every change source (udev for hidraw, the simulator for virtual
// seats) and a queue of changes taken from them.
#ifndef TREMMOX_PLATFORM_HID_CHANGE_MONITOR_H
#define TREMMOX_PLATFORM_HID_CHANGE_MONITOR_H

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/change_source.h"

// Declared opaque in hid_services.h; this is its one definition.
struct TmHidMonitor {
 public:
  // Opens every source that can be opened. Returns 0, or the reason when no
  // source at all could be (the monitor would never report anything).
  static int Open(std::unique_ptr<TmHidMonitor>* monitor);

  TmHidMonitor(const TmHidMonitor&) = delete;
  TmHidMonitor& operator=(const TmHidMonitor&) = delete;
  ~TmHidMonitor();

  // Readable while a change waits, in a source or in the queue. Owned here.
  int fd() const { return epoll_fd_; }

  // Takes the next change without waiting on a device; false when none
  // waits. Takes the monitor's lock, so any thread may call it.
  bool Next(TmHidChange* change);

 private:
  TmHidMonitor(int epoll_fd, int pending_fd) : epoll_fd_(epoll_fd), pending_fd_(pending_fd) {}

  std::mutex lock_;
  const int epoll_fd_;    // owned; watches the sources' fds and pending_fd_
  const int pending_fd_;  // owned eventfd; readable exactly while queue_ is not empty
  std::vector<std::unique_ptr<tremmox::hid::ChangeSource>> sources_;
  std::deque<TmHidChange> queue_;  // guarded by lock_
};

#endif  // TREMMOX_PLATFORM_HID_CHANGE_MONITOR_H
