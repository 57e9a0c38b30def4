// The tick of the process that writes a shared seat, against the tick of a
// process alone (no segment): the same scene of 16 (or 128) playing effects
// on all six zones, every frame different and written to the test double's
// seat, with 0, 1, 2, 8 and 32 other processes publishing their levels in
// the seat's segment. Each other process is a SeatShare of its own (its own
// open file description and slot lock, as in another process); all
// heartbeats are fresh, as they are while everyone ticks.
//
// The two are measured in pairs: batches of ticks of the lone engine and of
// the writer alternate within each iteration, so that both see the same
// processor (clock frequency, caches, the machine's other load) and the
// ratio does not depend on the order in which the cases run.
//
// Counters: alone_us (the lone process's tick), per_tick_us (the writer's)
// and overhead_pct, the writer's cost above the lone process's. A
// publisher's tick with nothing playing is measured too; its pct_of_core is
// what 71 such ticks a second cost.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
constexpr int kBatch = 200;      // ticks of one engine between switches

// A fresh folder for each scene, so that no scene meets the slots of an
// earlier one; removed with the scene.
struct ShareFolder {
  std::string path;
  ShareFolder() {
    char tmpl[] = "/tmp/mixing-bench-XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
  }
  ~ShareFolder() {
    std::error_code ignored;
    if (path != "/tmp") std::filesystem::remove_all(path, ignored);
  }
};

// An engine on the test double's seat; a non-empty `folder` shares the seat
// through it.
std::unique_ptr<VibroEngine> MakeEngine(device::testing::FakeHid& fake, const std::string& folder,
                                        uint32_t pid, ManualClock** clock) {
  EngineServices services;
  auto c = std::make_unique<ManualClock>(0);
  *clock = c.get();
  services.clock = std::move(c);
  services.timers = std::make_unique<ManualTimerService>();
  services.hid = device::HidApi(fake.Table());
  services.processId = pid;
  if (!folder.empty()) services.sharing = SeatSharing{folder, [] { return kNow; }};
  auto engine = std::make_unique<VibroEngine>(std::move(services));
  engine->Open();
  return engine;
}

// The test double's seat, one for the whole program (it allows one at a
// time); every engine opens it.
device::testing::FakeHid& Seat() {
  static device::testing::FakeHid* fake = [] {
    auto* f = new device::testing::FakeHid();
    f->RecordWrites(false);
    f->Plug(device::testing::FakeSeat{});
    return f;
  }();
  return *fake;
}

struct Scene {
  ShareFolder folder;
  device::testing::FakeHid& fake = Seat();
  ManualClock* clock = nullptr;
  std::unique_ptr<VibroEngine> engine;
  std::vector<std::unique_ptr<platform::SeatShare>> others;

  // `others` < 0: no sharing at all (a process alone, as before sharing).
  Scene(int othersCount, int effects) {
    engine = MakeEngine(fake, othersCount >= 0 ? folder.path : "", 1, &clock);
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
      auto share = platform::SeatShare::Attach(folder.path, key, 100 + i, kNow, nullptr);
      if (!share) break;
      share->Publish({static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i * 3), 0, 0, 9}, kNow);
      others.push_back(std::move(share));
    }
  }

  // kBatch ticks; their time.
  std::chrono::steady_clock::duration Ticks() {
    const uint32_t timer = engine->timerId();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      clock->Advance(14);
      engine->Tick(timer);
    }
    return std::chrono::steady_clock::now() - begin;
  }
};

void BM_WriterTick(benchmark::State& state) {
  const int others = static_cast<int>(state.range(0));
  const int effects = static_cast<int>(state.range(1));
  Scene alone(-1, effects);
  Scene writer(others, effects);
  if (!writer.engine->ShareWriter()) state.SkipWithError("not the writer");
  std::chrono::steady_clock::duration aloneTotal{}, writerTotal{};
  for (auto _ : state) {
    aloneTotal += alone.Ticks();
    writerTotal += writer.Ticks();
  }
  const double ticks = static_cast<double>(state.iterations()) * kBatch;
  const double aloneNs = std::chrono::duration<double, std::nano>(aloneTotal).count() / ticks;
  const double writerNs = std::chrono::duration<double, std::nano>(writerTotal).count() / ticks;
  state.counters["alone_us"] = aloneNs / 1000.0;
  state.counters["per_tick_us"] = writerNs / 1000.0;
  state.counters["overhead_pct"] = (writerNs / aloneNs - 1.0) * 100.0;
  state.counters["others"] = static_cast<double>(writer.others.size());
}
// Arguments: other processes (0: alone in a segment), playing effects. The
// time shown is that of one iteration: kBatch ticks of each engine.
BENCHMARK(BM_WriterTick)
    ->Args({0, 16})->Args({1, 16})->Args({2, 16})->Args({8, 16})->Args({32, 16})
    ->Args({0, 128})->Args({1, 128})->Args({2, 128})->Args({8, 128})->Args({32, 128})
    ->Unit(benchmark::kMicrosecond);

void BM_IdlePublisherTick(benchmark::State& state) {
  // Another process writes and plays; this one holds the seat open and
  // plays nothing.
  Scene scene(0, kEffects);
  ManualClock* clock = nullptr;
  std::unique_ptr<VibroEngine> idle = MakeEngine(scene.fake, scene.folder.path, 2, &clock);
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
