// The periodic timer on the real monotonic clock. Bounds are loose enough for
// a loaded machine; what they catch is a timer that drifts, bursts, runs
// early, or calls back after Kill returned.
#include "platform/timer/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tremmox::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PeriodicTimer, TicksEvery14msOnAGridFromTheStart) {
  std::mutex m;
  std::vector<Clock::time_point> calls;
  std::vector<Clock::time_point> deadlines;
  PeriodicTimer timer;
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(14ms, [&] {
    const auto now = Clock::now();
    std::lock_guard lock(m);
    calls.push_back(now);
    deadlines.push_back(PeriodicTimer::CurrentDeadline());
  }));
  std::this_thread::sleep_for(700ms);
  timer.Kill();

  std::lock_guard lock(m);
  // 50 deadlines fall into 700 ms; a loaded machine may skip some.
  EXPECT_GE(calls.size(), 25u);
  EXPECT_LE(calls.size(), 51u);
  // Never early: the n-th call comes at or after start + n periods (skipped
  // deadlines only make it later).
  for (size_t n = 1; n <= calls.size(); ++n) {
    EXPECT_GE(calls[n - 1] - start, n * 14ms) << "call " << n;
  }
  // Each call knows the deadline it serves: never after the call, and the
  // deadlines lie on one grid of whole periods.
  for (size_t n = 0; n < calls.size(); ++n) {
    EXPECT_LE(deadlines[n], calls[n]);
    EXPECT_EQ((deadlines[n] - deadlines[0]) % 14ms, Clock::duration::zero());
    if (n > 0) {
      EXPECT_GT(deadlines[n], deadlines[n - 1]);
    }
  }
  EXPECT_EQ(PeriodicTimer::CurrentDeadline(), Clock::time_point{});  // outside a callback
  // No drift: when no deadline was skipped, the mean period over the run
  // is 14 ms within a few percent.
  if (calls.size() >= 2 && calls.back() - start < (calls.size() + 1) * 14ms) {
    const double mean =
        std::chrono::duration<double, std::milli>(calls.back() - calls.front()).count() /
        static_cast<double>(calls.size() - 1);
    EXPECT_NEAR(mean, 14.0, 1.0);
  }
}

TEST(PeriodicTimer, KillWaitsForARunningCallback) {
  std::atomic<bool> inside{false};
  std::atomic<int> count{0};
  std::atomic<bool> entered{false};
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(5ms, [&] {
    inside = true;
    entered = true;
    std::this_thread::sleep_for(60ms);
    ++count;
    inside = false;
  }));
  while (!entered) std::this_thread::sleep_for(1ms);
  timer.Kill();
  EXPECT_FALSE(inside.load());
  const int after = count.load();
  EXPECT_GE(after, 1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count.load(), after);
}

TEST(PeriodicTimer, AnOverrunningCallbackSkipsDeadlinesInsteadOfBursting) {
  std::atomic<int> count{0};
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(10ms, [&] {
    ++count;
    std::this_thread::sleep_for(35ms);
  }));
  std::this_thread::sleep_for(400ms);
  timer.Kill();
  // About one call per 40 ms; catching up on every missed deadline would
  // give close to 40.
  EXPECT_GE(count.load(), 3);
  EXPECT_LE(count.load(), 14);
}

TEST(PeriodicTimer, KillAndDestructionFromTheOwnCallback) {
  std::atomic<int> count{0};
  std::atomic<bool> done{false};
  auto timer = std::make_unique<PeriodicTimer>();
  PeriodicTimer* raw = timer.get();
  ASSERT_TRUE(raw->Start(2ms, [&] {
    ++count;
    timer.reset();  // kills from inside, then frees the timer
    done = true;
  }));
  while (!done) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(count.load(), 1);
  EXPECT_EQ(timer, nullptr);
}

TEST(PeriodicTimer, StartsOnceAndKillIsIdempotent) {
  PeriodicTimer unused;
  unused.Kill();  // never started: returns at once

  PeriodicTimer timer;
  EXPECT_FALSE(timer.Start(0ms, [] {}));
  ASSERT_TRUE(timer.Start(50ms, [] {}));
  EXPECT_FALSE(timer.Start(50ms, [] {}));
  timer.Kill();
  timer.Kill();
}

// A callback that asks to rest is not called again until the rest ends or
// Wake comes; a Wake while the callback runs cancels the rest it asks for;
// Kill ends a rest at once.
TEST(PeriodicTimer, RestsWhenAskedAndWakesAtOnce) {
  enum Ask { kRest, kRestButWakeInside, kNothing };
  std::atomic<int> ask{kRest};
  std::mutex m;
  std::vector<Clock::time_point> calls;
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(14ms, [&] {
    {
      std::lock_guard lock(m);
      calls.push_back(Clock::now());
    }
    if (ask != kNothing) PeriodicTimer::RestAfterThisCall(10s);
    if (ask == kRestButWakeInside) timer.Wake();
  }));
  auto count = [&] {
    std::lock_guard lock(m);
    return calls.size();
  };
  auto waitForCalls = [&](size_t n) {
    const auto until = Clock::now() + 2s;
    while (count() < n && Clock::now() < until) std::this_thread::sleep_for(1ms);
    return count();
  };

  ASSERT_EQ(waitForCalls(1), 1u);
  std::this_thread::sleep_for(250ms);  // about 17 periods
  EXPECT_EQ(count(), 1u) << "a resting timer kept calling";

  // Wake: the next call comes at once, not after the rest.
  ask = kRestButWakeInside;
  const auto woken = Clock::now();
  timer.Wake();
  ASSERT_EQ(waitForCalls(2), 2u);
  {
    std::lock_guard lock(m);
    EXPECT_LT(calls[1] - woken, 100ms);
  }
  // That call asked to rest and was woken while it ran: the period goes on.
  ASSERT_GE(waitForCalls(5), 5u);
  ask = kRest;
  const size_t resting = waitForCalls(count() + 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count(), resting);  // that call, made after the switch, rests

  const auto killed = Clock::now();
  timer.Kill();
  EXPECT_LT(Clock::now() - killed, 1s);  // not the rest's 10 s
}

}  // namespace
}  // namespace tremmox::platform
