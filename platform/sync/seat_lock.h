// A lock shared between processes around each exchange with one seat: the
// panel, tmseat and a second panel never interleave their feature reports.
//
// One lock file per seat and per user: "<dir>/seat-<key>.lock", where <dir>
// is $XDG_RUNTIME_DIR/tremmox (else /tmp/tremmox-<uid>, created 0700) and
// <key> the seat's path with every character other than [A-Za-z0-9._-]
// replaced by '_'. The lock is flock(2) on that file, so it is released when
// the holder closes it or dies; nothing stale stays behind.
//
// Waiting is bounded: Acquire polls with a short pause and gives up at its
// deadline. It blocks the calling thread, so call it where blocking is
// allowed (the seat's worker, tmseat), never on a window thread.
#ifndef TREMMOX_PLATFORM_SEAT_LOCK_H
#define TREMMOX_PLATFORM_SEAT_LOCK_H

#include <chrono>
#include <string>
#include <string_view>

namespace tremmox::platform {

class SeatLock {
 public:
  SeatLock() = default;
  ~SeatLock() { Release(); }
  SeatLock(const SeatLock&) = delete;
  SeatLock& operator=(const SeatLock&) = delete;

  // Takes the lock of `seat_path`, waiting at most `timeout`. False when it
  // stayed held by another process (or the lock file cannot be made); then
  // Error() says why. A lock already held by this object is released first.
  bool Acquire(std::string_view seat_path, std::chrono::milliseconds timeout);
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

  // The lock file's path for `seat_path` (created directory not included).
  static std::string LockPath(std::string_view seat_path);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_SEAT_LOCK_H
