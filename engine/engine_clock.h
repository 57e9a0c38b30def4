// The engine clock: milliseconds since the engine was made, as a signed
// 32-bit value that wraps. Clock stamps in records (clkStart, pauseClock) are
// readings of it; differences of two readings are taken modulo 2^32 and read
// as signed, so they stay right across the wrap.
#ifndef TREMMOX_ENGINE_ENGINE_CLOCK_H
#define TREMMOX_ENGINE_ENGINE_CLOCK_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tremmox::engine {

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // The current reading. Called from the callers' threads and the timer
  // thread; must be thread-safe, must not block.
  virtual int32_t NowMs() = 0;
};

// The system time now less the system time when the clock was made, in ms.
// It follows changes of the system time (also backwards).
class SystemEngineClock final : public EngineClock {
 public:
  SystemEngineClock();
  int32_t NowMs() override;

 private:
  const uint64_t start_;  // 100-ns units since 1601
};

// A clock that only moves when told; for tests and benchmarks.
class ManualClock final : public EngineClock {
 public:
  explicit ManualClock(int32_t start = 0) : now_(start) {}
  int32_t NowMs() override {
    if (hookArmed_.exchange(false)) {
      std::function<void()> hook;
      {
        std::lock_guard lock(hookMutex_);
        hook.swap(hook_);
      }
      if (hook) hook();
    }
    return now_.load();
  }
  // Runs `hook` once, on the thread of the next reading, before it is
  // answered: lets a test put a host call at an exact point of a tick.
  void OnNextRead(std::function<void()> hook) {
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
    hookArmed_.store(true);
  }
  void Set(int32_t ms) { now_.store(ms); }
  void Advance(int32_t ms) {
    now_.store(static_cast<int32_t>(static_cast<uint32_t>(now_.load()) + static_cast<uint32_t>(ms)));
  }

 private:
  std::atomic<int32_t> now_;
  std::atomic<bool> hookArmed_{false};
  std::mutex hookMutex_;
  std::function<void()> hook_;
};

// a - b as signed milliseconds, wrapping.
constexpr int32_t ClockDiff(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// a + d, wrapping.
constexpr int32_t ClockAdd(int32_t a, int32_t d) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d));
}

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_ENGINE_CLOCK_H
