// One tick on a large scene: 256 playing effects of 8 vibrations of 64
// points each, on all six zones, every frame different and written to the
// test double's seat. The counter pct_of_period is the tick's share of the
// 14 ms period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "device/testing/fake_hid.h"
#include "engine/amplitude.h"
#include "engine/compute_length.h"
#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

constexpr int kEffects = 256;
constexpr int kVibrations = 8;
constexpr int kPoints = 64;

struct Scene {
  device::testing::FakeHid fake;
  ManualClock* clock = nullptr;
  std::unique_ptr<VibroEngine> engine;

  Scene() {
    fake.RecordWrites(false);
    device::testing::FakeSeat seat;
    fake.Plug(seat);
    EngineServices services;
    auto c = std::make_unique<ManualClock>(0);
    clock = c.get();
    services.clock = std::move(c);
    services.timers = std::make_unique<ManualTimerService>();
    services.hid = device::HidApi(fake.Table());
    engine = std::make_unique<VibroEngine>(std::move(services));
    engine->Open();

    for (int e = 0; e < kEffects; ++e) {
      const uint32_t id = engine->CreateEffect(2);
      for (int v = 0; v < kVibrations; ++v) {
        std::vector<uint32_t> times(kPoints);
        std::vector<uint8_t> amps(kPoints);
        for (int p = 0; p < kPoints; ++p) {
          times[p] = static_cast<uint32_t>(p * (97 + e + v));
          amps[p] = static_cast<uint8_t>((p * 37 + e * 11 + v * 5) & 0xFF);
        }
        const bool looped = v % 2 == 1;
        engine->SetVibration(id, 0x0E0E, looped ? 1 : 0, times.data(), amps.data(), kPoints);
      }
      engine->StartEffect(id, kInfinite);
    }
    engine->Tick(engine->timerId());  // makes the playing copies
  }
};

void ReportShare(benchmark::State& state, std::chrono::steady_clock::duration total) {
  const double perIterationNs =
      std::chrono::duration<double, std::nano>(total).count() / static_cast<double>(state.iterations());
  state.counters["pct_of_period"] = perIterationNs / 14e6 * 100.0;
  state.counters["per_tick_us"] = perIterationNs / 1000.0;
}

void BM_Tick_256x8x64(benchmark::State& state) {
  Scene scene;
  const uint32_t timer = scene.engine->timerId();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.clock->Advance(14);
    scene.engine->Tick(timer);
  }
  ReportShare(state, std::chrono::steady_clock::now() - begin);
  size_t active = 0;
  for (const EffectRecord& p : scene.engine->PlayingEffectsSnapshot())
    for (const VibrationRecord& v : p.vibrations) active += v.active;
  state.counters["playing"] = static_cast<double>(scene.engine->PlayingEffectsSnapshot().size());
  state.counters["active_at_end"] = static_cast<double>(active);
}
BENCHMARK(BM_Tick_256x8x64)->Unit(benchmark::kMicrosecond);

// The mixing alone: ComputeFrame on the same playing copies.
void BM_ComputeFrame_256x8x64(benchmark::State& state) {
  Scene scene;
  std::vector<EffectRecord> playing = scene.engine->PlayingEffectsSnapshot();
  FillerGenerator filler;
  device::Frame frame{};
  // The effect time runs through the first 20 s of the scene, over and
  // over; each wrap starts a new cycle as AdvanceCycles would (all
  // vibrations active again), so that the mixing never runs out of work.
  int32_t now = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    now += 14;
    if (now >= 20000) {
      now = 0;
      for (EffectRecord& p : playing) {
        p.clkStart = 0;
        for (VibrationRecord& v : p.vibrations) v.active = 1;
      }
    }
    ComputeFrame(playing, now, 100, frame, 9, filler);
    benchmark::DoNotOptimize(frame);
  }
  size_t active = 0;
  for (const EffectRecord& p : playing)
    for (const VibrationRecord& v : p.vibrations) active += v.active;
  state.counters["active_at_end"] = static_cast<double>(active);
  ReportShare(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(BM_ComputeFrame_256x8x64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tremmox::engine
