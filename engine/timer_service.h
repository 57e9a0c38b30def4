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

  // Resting, for a callback with nothing to do: called from the running
  // callback, it lets the next call wait `restMs` instead of one period,
  // unless Wake(timerId) comes first, which runs the next call at once (and,
  // coming while the callback runs, cancels the rest). Wake never waits for
  // a callback. By default a timer does not rest and ignores Wake.
  virtual void Rest(uint32_t /*restMs*/) {}
  virtual void Wake(uint32_t /*timerId*/) {}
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
  void Rest(uint32_t restMs) override;
  void Wake(uint32_t timerId) override;

 private:
  std::mutex mutex_;
  uint32_t lastId_ = 0;
  std::map<uint32_t, std::unique_ptr<platform::PeriodicTimer>> timers_;
};

// Timers that tick only when a test says so: Fire() runs the callback of the
// running timer on the caller's thread, resting or not; what the callbacks
// asked (rests) and what woke them (wakes) is counted, and resting() tells
// whether a real timer would now be resting. Thread-safe.
class ManualTimerService final : public TimerService {
 public:
  uint32_t Start(uint32_t periodMs, Callback callback) override;
  void Kill(uint32_t timerId) override;
  void Rest(uint32_t restMs) override;
  void Wake(uint32_t timerId) override;

  // The next Start fails.
  void FailNextStart() { std::lock_guard l(mutex_); failNextStart_ = true; }
  // Runs one tick of the running timer; false when none runs.
  bool Fire();
  // What Fire notes before each call (the rest is over), for a test that
  // calls the callback's target itself.
  void BeginCall();
  bool running() const { std::lock_guard l(mutex_); return runningId_ != 0; }
  uint32_t runningId() const { std::lock_guard l(mutex_); return runningId_; }
  uint32_t lastPeriodMs() const { std::lock_guard l(mutex_); return lastPeriod_; }
  int starts() const { std::lock_guard l(mutex_); return starts_; }
  int kills() const { std::lock_guard l(mutex_); return kills_; }
  bool resting() const { std::lock_guard l(mutex_); return resting_; }
  uint32_t lastRestMs() const { std::lock_guard l(mutex_); return lastRestMs_; }
  int rests() const { std::lock_guard l(mutex_); return rests_; }
  int wakes() const { std::lock_guard l(mutex_); return wakes_; }

 private:
  mutable std::mutex mutex_;
  uint32_t lastId_ = 0;
  uint32_t runningId_ = 0;
  uint32_t lastPeriod_ = 0;
  int starts_ = 0;
  int kills_ = 0;
  bool failNextStart_ = false;
  bool resting_ = false;
  bool wokenInCall_ = false;  // a Wake came while the callback ran
  uint32_t lastRestMs_ = 0;
  int rests_ = 0;
  int wakes_ = 0;
  Callback callback_;
};

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_TIMER_SERVICE_H
