// The cost of one vibration's level against its point count (the segment is
// found by binary search: logarithmic), beside a linear scan of the same
// points for reference; and the folding of a looped vibration against the
// effect time (a remainder: constant).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/amplitude.h"
#include "engine/compute_length.h"
#include "engine/records.h"

namespace tremmox::engine {
namespace {

std::vector<EffectRecord> OneVibration(uint32_t points, bool looped) {
  EffectRecord p;
  p.id = 1;
  p.repeats = kInfinite;
  VibrationRecord v;
  v.zones = 0x200;
  v.looped = looped ? 1 : 0;
  v.active = 1;
  for (uint32_t i = 0; i < points; ++i) {
    v.times.push_back(i * 10);
    v.amplitudes.push_back(static_cast<uint8_t>(i * 7));
  }
  p.vibrations.push_back(v);
  if (looped) {  // an endless companion keeps the looped one inside its cycle
    VibrationRecord hold;
    hold.zones = 0x002;
    hold.active = 1;
    hold.times = {0, kInfinite};
    hold.amplitudes = {1, 1};
    p.vibrations.push_back(hold);
  }
  p.clkLength = ComputeLength(p);
  return {p};
}

void BM_ZoneAmplitude_Points(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  auto playing = OneVibration(n, false);
  const uint32_t span = (n - 1) * 10;
  uint32_t step = 0;
  for (auto _ : state) {
    step = (step + 7919) % span;  // spread over all segments
    playing[0].vibrations[0].active = 1;
    benchmark::DoNotOptimize(ComputeZoneAmplitude(playing, 0x200, static_cast<int32_t>(step), 100));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ZoneAmplitude_Points)->RangeMultiplier(4)->Range(4, 1 << 16)->Complexity();

// Reference only: the first segment found by walking the points in order.
uint8_t LinearLevel(const VibrationRecord& v, uint32_t t) {
  for (size_t i = 1; i < v.times.size(); ++i) {
    if (v.times[i - 1] <= t && t < v.times[i]) {
      return Interpolate(v.amplitudes[i - 1], v.amplitudes[i], v.times[i - 1], v.times[i], t);
    }
  }
  return 0;
}

void BM_LinearScanReference_Points(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const auto playing = OneVibration(n, false);
  const uint32_t span = (n - 1) * 10;
  uint32_t step = 0;
  for (auto _ : state) {
    step = (step + 7919) % span;
    benchmark::DoNotOptimize(LinearLevel(playing[0].vibrations[0], step));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_LinearScanReference_Points)->RangeMultiplier(4)->Range(4, 1 << 16)->Complexity();

void BM_LoopedFolding_EffectTime(benchmark::State& state) {
  auto playing = OneVibration(16, true);
  const auto base = static_cast<int32_t>(state.range(0));
  int32_t jitter = 0;
  for (auto _ : state) {
    jitter = (jitter + 13) % 1000;
    benchmark::DoNotOptimize(ComputeZoneAmplitude(playing, 0x200, base + jitter, 100));
  }
}
BENCHMARK(BM_LoopedFolding_EffectTime)->Arg(1000)->Arg(1000000)->Arg(1000000000)->Arg(2000000000);

}  // namespace
}  // namespace tremmox::engine
