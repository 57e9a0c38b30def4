// The engine on its real timer: Open starts ticks about every 14 ms, Close
// stops them. Bounds are loose enough for a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/activation/tests/scoped_environment.h"

namespace tremmox::engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeHid;
using testing::FakeSeat;
using testing::Plain;

// Real timers whose callbacks note when they run.
class WatchedTimers final : public TimerService {
 public:
  uint32_t Start(uint32_t periodMs, Callback callback) override {
    return real_.Start(periodMs, [this, callback = std::move(callback)](uint32_t id) {
      {
        std::lock_guard lock(mutex_);
        calls_.push_back(Clock::now());
      }
      callback(id);
    });
  }
  void Kill(uint32_t id) override { real_.Kill(id); }
  void Rest(uint32_t restMs) override { real_.Rest(restMs); }
  void Wake(uint32_t id) override { real_.Wake(id); }
  std::vector<Clock::time_point> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  SystemTimerService real_;
  std::mutex mutex_;
  std::vector<Clock::time_point> calls_;
};

// The engine's services with the real clock and watched real timers, on
// the test double's seat; shared through `folder` unless it is empty.
EngineServices RealServices(FakeHid& fake, WatchedTimers** watched,
                            const std::string& folder = "") {
  EngineServices services;
  services.clock = std::make_unique<SystemEngineClock>();
  auto timers = std::make_unique<WatchedTimers>();
  *watched = timers.get();
  services.timers = std::move(timers);
  services.hid = device::HidApi(fake.Table());
  if (!folder.empty()) services.sharing = SeatSharing{folder, &platform::MonotonicMs};
  return services;
}

// A ramp on zone 1 from `from` to `to` over `ms`, owned by object 2.
uint32_t Ramp(VibroEngine& engine, uint32_t ms, uint8_t from, uint8_t to) {
  const uint32_t id = engine.CreateEffect(2);
  const uint32_t times[] = {0, ms};
  const uint8_t amps[] = {from, to};
  EXPECT_NE(engine.SetVibration(id, 0x200, 0, times, amps, 2), 0u);
  return id;
}

TEST(RealTimer, OpenTicksAbout14msApartAndTheLastCloseStopsIt) {
  FakeHid fake;
  fake.Plug(FakeSeat{});
  WatchedTimers* watched = nullptr;
  VibroEngine engine(RealServices(fake, &watched));

  const uint32_t id = Ramp(engine, 600, 0, 255);
  ASSERT_EQ(engine.StartEffect(id, 1), 0);
  ASSERT_EQ(engine.Open(), kStatusOpen);
  std::this_thread::sleep_for(500ms);
  engine.Close(2);

  const auto calls = watched->calls();
  EXPECT_GE(calls.size(), 12u);  // 35 are due in 500 ms
  EXPECT_LE(calls.size(), 37u);
  ASSERT_GE(calls.size(), 2u);
  const double meanMs = std::chrono::duration<double, std::milli>(calls.back() - calls.front()).count() /
                        static_cast<double>(calls.size() - 1);
  EXPECT_GE(meanMs, 13.0);
  EXPECT_LE(meanMs, 45.0);

  // The ramp went out tick by tick, rising; the close ended with silence.
  const auto writes = fake.Writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_GT(Plain(writes[writes.size() - 2])[1], Plain(writes[0])[1]);
  EXPECT_EQ(Plain(writes.back()), device::Frame{});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(watched->calls().size(), calls.size());  // no tick after Close
}

// Idle, the real timer rests: a few calls a second instead of 71, with the
// seat shared or not; a start after idling reaches the seat within a tick.
TEST(RealTimer, AnIdleEngineWakesRarelyAndAStartAfterIdlingPlaysAtOnce) {
  const tremmox::testing::ScopedTempDir dir;
  const std::string folder = dir.path().string();
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    FakeHid fake;
    fake.Plug(FakeSeat{});
    WatchedTimers* watched = nullptr;
    VibroEngine engine(RealServices(fake, &watched, shared ? folder : ""));

    const uint32_t id = Ramp(engine, 30, 200, 200);
    ASSERT_EQ(engine.StartEffect(id, 1), 0);
    ASSERT_EQ(engine.Open(), kStatusOpen);
    std::this_thread::sleep_for(250ms);  // the burst ends, the zeros go out
    ASSERT_FALSE(fake.Writes().empty());
    ASSERT_EQ(Plain(fake.Writes().back())[1], 0);

    const size_t before = watched->calls().size();
    std::this_thread::sleep_for(1000ms);
    // 71 calls are due a second without rest; the rest allows two.
    EXPECT_LE(watched->calls().size() - before, 4u);

    const size_t writes = fake.Writes().size();
    const auto started = Clock::now();
    ASSERT_EQ(engine.StartEffect(id, 1), 0);
    while (fake.Writes().size() == writes && Clock::now() - started < 2s) {
      std::this_thread::sleep_for(1ms);
    }
    const auto firstFrame = Clock::now() - started;
    ASSERT_GT(fake.Writes().size(), writes);
    EXPECT_EQ(Plain(fake.Writes()[writes])[1], 200);
    EXPECT_LT(firstFrame, 60ms);  // one tick is 14 ms; a rest would be 500
    engine.Close(2);
  }
}

}  // namespace
}  // namespace tremmox::engine
