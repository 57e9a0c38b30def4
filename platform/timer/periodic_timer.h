// A periodic timer on its own thread: the stand-in for the multimedia timer.
//
// Deadlines are absolute on the monotonic clock (std::chrono::steady_clock,
// which is CLOCK_MONOTONIC): the n-th call is due at start + n * period, so
// lateness never accumulates into drift. A call that runs past one or more
// deadlines makes the timer skip them (no burst of catch-up calls); the next
// call is due at the first deadline still ahead.
//
// Kill is synchronous: it returns only after a running callback has
// returned, and no callback starts afterwards. Called from the timer's own
// callback it cannot wait for itself; it then only stops the timer, which
// ends once that callback returns. The timer may also be destroyed from its
// own callback: the thread keeps what it needs alive by itself.
//
// Resting: a callback with nothing to do for a while may ask the timer to
// rest (RestAfterThisCall): the next call then comes only after that longer
// time, or at once when Wake is called, whichever is first; after it the
// period runs on from that call. A Wake that comes while the callback still
// runs cancels the rest it asks for, so no wake-up is ever lost. A timer that
// is not asked to rest ignores Wake.
#ifndef TREMMOX_PLATFORM_PERIODIC_TIMER_H
#define TREMMOX_PLATFORM_PERIODIC_TIMER_H

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tremmox::platform {

class PeriodicTimer {
 public:
  using Callback = std::function<void()>;

  PeriodicTimer() = default;
  ~PeriodicTimer();  // kills
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Starts calling `callback` on a new thread, first one period from now.
  // False when the timer was already started or the thread cannot be made
  // (the reason is not kept: the only cause is resource exhaustion).
  bool Start(std::chrono::nanoseconds period, Callback callback);

  // Stops the timer, waiting for a running callback unless called from it.
  // Idempotent; never blocks on a timer that was not started.
  void Kill();

  // Inside a callback: the deadline it was due at (so that lateness can be
  // measured). Elsewhere: the epoch of the clock.
  static std::chrono::steady_clock::time_point CurrentDeadline();

  // Inside a callback: the next call waits `rest` (instead of the period)
  // unless Wake comes first. Elsewhere: no effect. Allocates nothing.
  static void RestAfterThisCall(std::chrono::nanoseconds rest);

  // Ends a rest at once (the next call runs now), or cancels the rest the
  // running callback asked for. Never waits for a callback: it only takes
  // the timer's own lock, which no callback holds, for a moment.
  void Wake();

 private:
  struct State;
  static void Run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_PERIODIC_TIMER_H
