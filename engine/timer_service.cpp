/*
 * Implements the two timer services. SystemTimerService keeps one platform::PeriodicTimer per
 * identifier in a map under its own mutex. ManualTimerService keeps only the latest started timer
 * and runs its callback when a test calls Fire. In the system service, the destructor and Kill
 * take timers out of the map under the lock and stop them after releasing it. In the manual
 * service, BeginCall, Rest and Wake together track whether a real timer would now be resting.
 */
#include "engine/timer_service.h"

#include <chrono>
#include <utility>

#include "platform/timer/periodic_timer.h"

namespace tremmox::engine {

SystemTimerService::SystemTimerService() = default;

SystemTimerService::~SystemTimerService() {
  // The map is swapped out under the lock and cleared after it is released, so each timer's
  // destructor runs with no lock held.
  std::map<uint32_t, std::unique_ptr<platform::PeriodicTimer>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(timers_);
  }
  left.clear();  // each destructor kills synchronously
}

uint32_t SystemTimerService::Start(uint32_t periodMs, Callback callback) {
  auto timer = std::make_unique<platform::PeriodicTimer>();
  std::lock_guard lock(mutex_);
  // Identifiers count up and skip 0, which means failure: if lastId_ is 0xFFFFFFFF, the first
  // increment gives 0 and the second gives 1.
  uint32_t id = ++lastId_;
  if (id == 0) id = ++lastId_;
  // The callback learns its identifier only through this capture; the map
  // entry is made before the first call can come (one period later).
  if (!timer->Start(std::chrono::milliseconds(periodMs),
                    [callback = std::move(callback), id] { callback(id); })) {
    // The failed timer is freed with its unique_ptr, and its identifier stays used up.
    return 0;
  }
  timers_.emplace(id, std::move(timer));
  return id;
}

void SystemTimerService::Kill(uint32_t timerId) {
  std::unique_ptr<platform::PeriodicTimer> timer;
  {
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    timer = std::move(it->second);
    timers_.erase(it);
  }
  // The kill waits for a running callback, so it runs outside mutex_; a callback that calls Wake
  // would otherwise block on that lock.
  timer->Kill();
}

void SystemTimerService::Rest(uint32_t restMs) {
  // This takes no identifier and touches neither the map nor its lock; it only forwards the rest
  // time to the platform timer.
  platform::PeriodicTimer::RestAfterThisCall(std::chrono::milliseconds(restMs));
}

void SystemTimerService::Wake(uint32_t timerId) {
  // The map's lock is never held while a timer runs its callback or is
  // killed, so this waits for nobody's work.
  std::lock_guard lock(mutex_);
  const auto it = timers_.find(timerId);
  if (it != timers_.end()) it->second->Wake();
}

uint32_t ManualTimerService::Start(uint32_t periodMs, Callback callback) {
  std::lock_guard lock(mutex_);
  if (failNextStart_) {
    failNextStart_ = false;
    return 0;
  }
  ++starts_;
  // A new Start replaces the running timer without counting a kill, so only the latest identifier
  // can Fire, Wake or Kill.
  runningId_ = ++lastId_;
  lastPeriod_ = periodMs;
  callback_ = std::move(callback);
  return runningId_;
}

void ManualTimerService::Kill(uint32_t timerId) {
  std::lock_guard lock(mutex_);
  // A stale identifier or 0 changes nothing and is not counted.
  if (timerId != runningId_ || timerId == 0) return;
  ++kills_;
  runningId_ = 0;
  resting_ = false;
  callback_ = nullptr;
}

bool ManualTimerService::Fire() {
  Callback callback;
  uint32_t id;
  {
    std::lock_guard lock(mutex_);
    if (runningId_ == 0) return false;
    // The callback is copied under the lock and called outside it, so the callback may call Kill,
    // Rest or Wake, and a Kill during the call leaves the running copy intact.
    callback = callback_;
    id = runningId_;
  }
  BeginCall();
  callback(id);
  return true;
}

void ManualTimerService::BeginCall() {
  std::lock_guard lock(mutex_);
  resting_ = false;
  wokenInCall_ = false;
}

void ManualTimerService::Rest(uint32_t restMs) {
  std::lock_guard lock(mutex_);
  ++rests_;
  lastRestMs_ = restMs;
  // A Wake earlier in the same call cancels the rest: BeginCall, Wake, Rest leaves resting_ false,
  // while BeginCall, Rest sets it true.
  resting_ = !wokenInCall_;
}

void ManualTimerService::Wake(uint32_t timerId) {
  std::lock_guard lock(mutex_);
  if (timerId != runningId_ || timerId == 0) return;
  ++wakes_;
  resting_ = false;
  wokenInCall_ = true;
}

}  // namespace tremmox::engine
