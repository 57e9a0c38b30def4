// The tick of the process that writes a shared seat, against the tick of a
// process alone (no segment), measured in the same run: the same scene of 16
// (or 128) playing effects on all six zones, every frame different and written to the
// test double's seat, with 1, 2, 8 and 32 other processes publishing their
// levels in the seat's segment. Each other process is a SeatShare of its own
// (its own open file description and slot lock, as in another process); all
// heartbeats are fresh, as they are while everyone ticks.
//
// Counters: per_tick_us, and overhead_pct, the tick's cost above the lone
// process's. A publisher's tick with nothing playing is measured too; its
// pct_of_core is what 71 such ticks a second cost.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/testing/fake_hid.h"
#include "engine/vibro_engine.h"
#include "platform/seatshare/seat_share.h"

namespace tremmox::engine {
namespace {

constexpr int kEffects = 16;
constexpr int kPoints = 32;
constexpr uint64_t kNow = 1000;  // shared clock, held still: every heartbeat stays fresh
double loneTickNs = 0;

std::string ShareFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/mixing-bench-XXXXXX";
    return std::string(mkdtemp(tmpl) != nullptr ? tmpl : "/tmp");
  }();
  return folder;
}

// An engine on the test double's seat; `shared` gives it the segment folder.
std::unique_ptr<VibroEngine> MakeEngine(device::testing::FakeHid& fake, bool shared,
                                        uint32_t pid, ManualClock** clock) {
  EngineServices services;
  auto c = std::make_unique<ManualClock>(0);
  *clock = c.get();
  services.clock = std::move(c);
  services.timers = std::make_unique<ManualTimerService>();
  services.hid = device::HidApi(fake.Table());
  services.processId = pid;
  if (shared) services.sharing = SeatSharing{ShareFolder(), [] { return kNow; }};
  auto engine = std::make_unique<VibroEngine>(std::move(services));
  engine->Open();
  return engine;
}

struct Scene {
  device::testing::FakeHid fake;
  ManualClock* clock = nullptr;
  std::unique_ptr<VibroEngine> engine;
  std::vector<std::unique_ptr<platform::SeatShare>> others;

  // `others` < 0: no sharing at all (a process alone, as before sharing).
  Scene(int othersCount, int effects) {
    fake.RecordWrites(false);
    fake.Plug(device::testing::FakeSeat{});
    engine = MakeEngine(fake, othersCount >= 0, 1, &clock);
    for (int e = 0; e < effects; ++e) {
      const uint32_t id = engine->CreateEffect(2);
      std::vector<uint32_t> times(kPoints);
      std::vector<uint8_t> amps(kPoints);
      for (int p = 0; p < kPoints; ++p) {
        times[p] = static_cast<uint32_t>(p * (31 + e));
        amps[p] = static_cast<uint8_t>((p * 37 + e * 11) & 0xFF);
      }
      engine->SetVibration(id, 0x0E0E, 1, times.data(), amps.data(), kPoints);
      engine->SetVibration(id, 0x0200, 0, times.data(), amps.data(), 2);  // gives it a length
      engine->StartEffect(id, kInfinite);
    }
    engine->Tick(engine->timerId());  // attaches to the segment, takes the role
    const std::string key = engine->ShareKey();
    for (int i = 0; i < othersCount; ++i) {
      auto share = platform::SeatShare::Attach(ShareFolder(), key, 100 + i, kNow, nullptr);
      if (!share) break;
      share->Publish({static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i * 3), 0, 0, 9}, kNow);
      others.push_back(std::move(share));
    }
  }
};

void Report(benchmark::State& state, std::chrono::steady_clock::duration total, bool lone) {
  const double ns = std::chrono::duration<double, std::nano>(total).count() /
                    static_cast<double>(state.iterations());
  if (lone) loneTickNs = ns;
  state.counters["per_tick_us"] = ns / 1000.0;
  state.counters["overhead_pct"] = (ns / loneTickNs - 1.0) * 100.0;
}

void BM_WriterTick(benchmark::State& state) {
  const int others = static_cast<int>(state.range(0));
  const int effects = static_cast<int>(state.range(1));
  Scene scene(others, effects);
  if (others >= 0 && !scene.engine->ShareWriter()) state.SkipWithError("not the writer");
  const uint32_t timer = scene.engine->timerId();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.clock->Advance(14);
    scene.engine->Tick(timer);
  }
  Report(state, std::chrono::steady_clock::now() - begin, others < 0);
  state.counters["others"] = static_cast<double>(scene.others.size());
}
// Arguments: other processes (-1: a process alone without any segment, the
// baseline of the rows after it; 0: alone in a segment), playing effects.
BENCHMARK(BM_WriterTick)
    ->Args({-1, 16})->Args({0, 16})->Args({1, 16})->Args({2, 16})->Args({8, 16})->Args({32, 16})
    ->Args({-1, 128})->Args({0, 128})->Args({1, 128})->Args({2, 128})->Args({8, 128})
    ->Args({32, 128})
    ->Unit(benchmark::kMicrosecond);

void BM_IdlePublisherTick(benchmark::State& state) {
  // Another process writes and plays; this one holds the seat open and
  // plays nothing.
  Scene scene(0, kEffects);
  ManualClock* clock = nullptr;
  std::unique_ptr<VibroEngine> idle = MakeEngine(scene.fake, true, 2, &clock);
  idle->Tick(idle->timerId());
  if (idle->ShareWriter() || idle->ShareKey() != scene.engine->ShareKey()) {
    state.SkipWithError("not a publisher of the writer's seat");
  }
  const uint32_t timer = idle->timerId();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    clock->Advance(14);
    idle->Tick(timer);
  }
  const double ns = std::chrono::duration<double, std::nano>(
                        std::chrono::steady_clock::now() - begin).count() /
                    static_cast<double>(state.iterations());
  state.counters["per_tick_us"] = ns / 1000.0;
  state.counters["pct_of_core"] = ns * (1000.0 / 14.0) / 1e9 * 100.0;
}
BENCHMARK(BM_IdlePublisherTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tremmox::engine
