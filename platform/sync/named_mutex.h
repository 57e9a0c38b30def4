// A process-local mutex that carries a name, so that diagnostics and tests
// can tell which lock is which. Names are formatted with the process
// identifier in upper-case hexadecimal, e.g.
// "Tremmox Effects Mutex for process 1A2C".
#ifndef TREMMOX_PLATFORM_NAMED_MUTEX_H
#define TREMMOX_PLATFORM_NAMED_MUTEX_H

#include <mutex>
#include <string>
#include <string_view>

namespace tremmox::platform {

class NamedMutex {
 public:
  // `format` holds one "%X", replaced by `processId`.
  NamedMutex(std::string_view format, uint32_t processId);
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  const std::string& name() const { return name_; }

  // BasicLockable, for std::lock_guard and std::unique_lock.
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::string name_;
  std::mutex mutex_;
};

// Fills the single "%X" of `format` with `value` in upper-case hexadecimal.
std::string FormatMutexName(std::string_view format, uint32_t value);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_NAMED_MUTEX_H
