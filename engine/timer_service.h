// The periodic timer the engine starts on Open and stops on Close, behind a
// small interface so that tests can fire ticks themselves.
#ifndef TREMMOX_ENGINE_TIMER_SERVICE_H
#define TREMMOX_ENGINE_TIMER_SERVICE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tremmox::platform {
class PeriodicTimer;
}

namespace tremmox::engine {

class TimerService {
 public:
  using Callback = std::function<void(uint32_t timerId)>;
  virtual ~TimerService() = default;

  // Starts a periodic timer that calls `callback` with its own identifier
  // every `periodMs`, first one period from now. Returns the identifier
  // (never 0), or 0 when the timer cannot be started.
  virtual uint32_t Start(uint32_t periodMs, Callback callback) = 0;

  // Stops the timer. Waits for a running callback to return, except when
  // called from that callback. An unknown identifier is ignored. Must not be
  // called while holding a lock that the callback takes.
  virtual void Kill(uint32_t timerId) = 0;
};

// Real timers: one platform::PeriodicTimer, with its own thread, per Start.
// Its map of timers has a lock of its own, never held while a timer is
// killed, so it orders against nothing else.
class SystemTimerService final : public TimerService {
 public:
  SystemTimerService();
  ~SystemTimerService() override;  // kills every timer still running
  uint32_t Start(uint32_t periodMs, Callback callback) override;
  void Kill(uint32_t timerId) override;

 private:
  std::mutex mutex_;
  uint32_t lastId_ = 0;
  std::map<uint32_t, std::unique_ptr<platform::PeriodicTimer>> timers_;
};

// Timers that tick only when a test says so: Fire() runs the callback of the
// running timer on the caller's thread. Thread-safe.
class ManualTimerService final : public TimerService {
 public:
  uint32_t Start(uint32_t periodMs, Callback callback) override;
  void Kill(uint32_t timerId) override;

  // The next Start fails.
  void FailNextStart() { std::lock_guard l(mutex_); failNextStart_ = true; }
  // Runs one tick of the running timer; false when none runs.
  bool Fire();
  bool running() const { std::lock_guard l(mutex_); return runningId_ != 0; }
  uint32_t runningId() const { std::lock_guard l(mutex_); return runningId_; }
  uint32_t lastPeriodMs() const { std::lock_guard l(mutex_); return lastPeriod_; }
  int starts() const { std::lock_guard l(mutex_); return starts_; }
  int kills() const { std::lock_guard l(mutex_); return kills_; }

 private:
  mutable std::mutex mutex_;
  uint32_t lastId_ = 0;
  uint32_t runningId_ = 0;
  uint32_t lastPeriod_ = 0;
  int starts_ = 0;
  int kills_ = 0;
  bool failNextStart_ = false;
  Callback callback_;
};

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_TIMER_SERVICE_H
