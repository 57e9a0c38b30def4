/*
 * Evaluates an effect's vibration curves at a moment within one cycle. Interpolate gives the value
 * between two points, VibrationAmplitude finds the segment holding the time after folding a looped
 * vibration into its period, and ZoneAmplitudes takes, per zone, the loudest contributing
 * vibration and applies both gains.
 */
#include "tools/tmxplay/effect_curves.h"

#include <algorithm>

namespace tremmox::tmxplay {

uint8_t Interpolate(uint8_t a, uint8_t b, uint32_t t0, uint32_t t1, uint32_t t) {
  // Working on the absolute difference keeps the arithmetic unsigned; e.g. a=110, b=10, t0=0,
  // t1=100, t=25 gives d=100, r=0.25, x=25 and the result 85.
  const uint8_t d = a < b ? b - a : a - b;
  const long double r = static_cast<long double>(static_cast<int32_t>(t - t0)) /
                        static_cast<long double>(static_cast<int32_t>(t1 - t0));
  const auto x = static_cast<uint8_t>(static_cast<int64_t>(r * d));
  return a < b ? static_cast<uint8_t>(a + x) : static_cast<uint8_t>(a - x);
}

std::optional<uint8_t> VibrationAmplitude(const engine::VibrationRecord& v, int32_t cycleLength,
                                          int32_t effectTime) {
  if (v.times.empty()) return std::nullopt;
  if (v.looped && cycleLength != -1 && effectTime > cycleLength) return std::nullopt;
  int64_t t = effectTime;
  const uint32_t last = v.times.back();
  if (v.looped && last != engine::kInfinite && last != 0 && t > static_cast<int64_t>(last)) {
    // E.g. last=100: t=250 becomes 50, while t=200 becomes 100, which lies in no half-open segment
    // below and so yields nothing.
    t = ((t - 1) % last) + 1;  // into (0, last]
  }
  if (t < static_cast<int32_t>(v.times.front())) return std::nullopt;
  const auto ut = static_cast<uint32_t>(t);
  for (size_t i = 1; i < v.times.size(); ++i) {
    if (v.times[i - 1] <= ut && ut < v.times[i]) {
      return Interpolate(v.amplitudes[i - 1], v.amplitudes[i], v.times[i - 1], v.times[i], ut);
    }
  }
  // A lone endless point holds its amplitude (the engine's hold applies once a
  // vibration that is not looped has been reached); anything else has ended.
  if (last == engine::kInfinite && !v.looped) return v.amplitudes.back();
  return std::nullopt;
}

std::array<uint8_t, 6> ZoneAmplitudes(const engine::EffectRecord& effect, int32_t effectTime,
                                      uint32_t overallGain) {
  std::array<uint8_t, 6> zones{};
  for (size_t z = 0; z < zones.size(); ++z) {
    uint32_t best = 0;
    for (const engine::VibrationRecord& v : effect.vibrations) {
      if ((v.zones & engine::kFrameZoneBits[z]) == 0) continue;
      if (const auto a = VibrationAmplitude(v, effect.clkLength, effectTime)) {
        // E.g. amplitude 200 at effect gain 50 gives 100; the loudest vibration in the zone wins,
        // and amplitudes are not summed.
        best = std::max(best, *a * effect.gain / 100);
      }
    }
    zones[z] = static_cast<uint8_t>(overallGain == 100 ? best : best * overallGain / 100);
  }
  return zones;
}

}  // namespace tremmox::tmxplay
