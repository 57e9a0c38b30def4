/*
 * Takes a per-user, per-seat flock on a lock file, polling without blocking until a deadline. The
 * directory and file are checked before use: the directory must belong to this user, and a
 * symbolic link is refused as the lock file.
 */
#include "platform/sync/seat_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tremmox::platform {
namespace {

std::string LockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is used only when it is an absolute path; otherwise a per-uid folder under
  // /tmp is used.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tremmox";
  return "/tmp/tremmox-" + std::to_string(getuid());
}

}  // namespace

std::string SeatLock::LockPath(std::string_view seat_path) {
  std::string key;
  key.reserve(seat_path.size());
  for (char c : seat_path) {
    // Every '/' becomes '_', so the key can never leave the lock directory.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    key.push_back(plain ? c : '_');
  }
  return LockDirectory() + "/seat-" + key + ".lock";
}

bool SeatLock::Acquire(std::string_view seat_path, std::chrono::milliseconds timeout) {
  // Releasing first keeps a second Acquire from leaking the descriptor it already held.
  Release();
  error_.clear();
  const std::string directory = LockDirectory();
  // An existing directory is accepted here; the lstat below decides whether it may be used.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    error_ = "cannot create " + directory + ": " + std::strerror(errno);
    return false;
  }
  // Another user's directory of the same name is not ours to share.
  struct stat info {};
  // lstat does not follow links, so a symbolic link in the directory's place fails S_ISDIR.
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    error_ = directory + " is not a directory of this user";
    return false;
  }
  const std::string path = LockPath(seat_path);
  // O_NOFOLLOW refuses a link planted as the lock file, and O_CLOEXEC keeps the descriptor out of
  // programs this process executes.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = "cannot lock " + path + ": " + std::strerror(errno);
      break;
    }
    // The deadline is checked only after a failed try, so a timeout of zero still makes one
    // attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "another program is talking to the seat";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // On failure fd_ keeps -1, so Held() stays false.
  close(fd);
  return false;
}

void SeatLock::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace tremmox::platform
