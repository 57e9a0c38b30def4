// Eight host threads create, fill, start, pause, stop and delete effects
// while the real timer plays them on the test double's seat. Under
// ThreadSanitizer (the tsan preset) this shows the engine free of data
// races; in every build it checks that nothing is lost or left open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/tests/engine_fixture.h"

namespace tremmox::engine {
namespace {

using namespace std::chrono_literals;
using testing::FakeHid;
using testing::FakeSeat;
using testing::Plain;

TEST(EngineStress, EightHostThreadsAndTheTimer) {
  FakeHid fake;
  fake.Plug(FakeSeat{});
  EngineServices services;
  services.clock = std::make_unique<SystemEngineClock>();
  services.timers = std::make_unique<SystemTimerService>();
  services.hid = device::HidApi(fake.Table());
  VibroEngine engine(std::move(services));
  ASSERT_EQ(engine.Open(), kStatusOpen);

  constexpr int kThreads = 8;
  const auto until = std::chrono::steady_clock::now() + 3s;
  std::atomic<int> failures{0};
  std::atomic<long> operations{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(t));
      const int32_t owner = 10 + t;
      std::vector<uint32_t> mine;
      while (std::chrono::steady_clock::now() < until) {
        const uint32_t id = engine.CreateEffect(owner);
        mine.push_back(id);
        const uint32_t times[] = {0, 20 + static_cast<uint32_t>(rng() % 200), 300};
        const uint8_t amps[] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
        const uint32_t v = engine.SetVibration(id, 0x0E0E, rng() % 2, times, amps, 3);
        if (v == 0) ++failures;
        if (engine.StartEffect(id, 1 + rng() % 3) != 0) ++failures;
        const uint32_t other = mine[rng() % mine.size()];
        engine.PauseEffect(other);
        engine.SetEffectGain(other, rng() % 101);
        engine.UpdateEffectAmplitudes(other, 90 + rng() % 20);
        engine.ResumeEffect(other);
        engine.SetGain(50 + rng() % 51);
        uint32_t clone = 0;
        if (engine.CloneEffect(other, &clone)) engine.StartEffect(clone, kInfinite);
        if (rng() % 4 == 0) engine.StopEffect(other);
        if (rng() % 16 == 0) engine.GetStatus();
        if (rng() % 32 == 0) {
          char serial[64];
          engine.GetSerialNumber(serial, sizeof serial);
        }
        if (mine.size() > 6) {
          engine.DeleteEffect(mine.front());
          mine.erase(mine.begin());
        }
        if (rng() % 50 == 0) {
          engine.Reset(owner);
          mine.clear();
        }
        if (rng() % 64 == 0) engine.Open();
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
        ++operations;
      }
      engine.Close(owner);
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(operations.load(), 100);
  EXPECT_EQ(engine.StoredEffectCount(), 0u);
  EXPECT_EQ(engine.timerId(), 0u);  // the last Close stopped the timer...
  EXPECT_FALSE(engine.DeviceOpen());  // ...and closed the seat
  EXPECT_EQ(fake.OpenHandles(), 0);
  const auto writes = fake.Writes();
  ASSERT_GT(writes.size(), 10u);  // the timer played while the hosts worked
  for (const auto& w : writes) EXPECT_EQ(w.report.size(), 9u);
  EXPECT_EQ(Plain(writes.back()), device::Frame{});  // silence last
}

}  // namespace
}  // namespace tremmox::engine
