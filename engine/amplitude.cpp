#include "engine/amplitude.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_clock.h"

namespace tremmox::engine {
namespace {

constexpr int kNone = -1;

// The level of vibration `v` of a playing copy at effect time `f`, scaled by
// the copy's gain, or kNone when it gives nothing now; keeps `v.active`.
// Called only for vibrations whose `active` is set.
int VibrationLevel(VibrationRecord& v, uint32_t gain, int32_t clkLength, int32_t f) {
  const size_t n = v.times.size();
  if (n == 0) return kNone;
  const uint32_t last = v.times[n - 1];

  // Over in cycle: a looped vibration ends with its effect's cycle.
  if (v.looped && clkLength != -1 && f > clkLength) {
    v.active = 0;
    return kNone;
  }
  // A looped vibration plays its points over and over: fold the effect time
  // into (0, last]. The remainder gives what repeated subtraction would.
  uint32_t t = static_cast<uint32_t>(f);
  if (v.looped && last != kInfinite && last != 0 && static_cast<int64_t>(f) > last) {
    t = (static_cast<uint32_t>(f) - 1) % last + 1;
  }
  // Too early: the flag stays as it is.
  if (static_cast<int32_t>(t) < static_cast<int32_t>(v.times[0])) return kNone;
  if (!v.looped) v.active = 0;

  // The segment times[i-1] <= t < times[i]: times never decrease (as
  // unsigned values, INFINITE last), so the first time above t ends it.
  const auto end = v.times.end();
  const size_t i = static_cast<size_t>(std::upper_bound(v.times.begin(), end, t) - v.times.begin());
  if (i >= 1 && i < n) {
    const uint8_t amp =
        Interpolate(v.amplitudes[i - 1], v.amplitudes[i], v.times[i - 1], v.times[i], t);
    v.active = 1;
    return static_cast<int>(static_cast<uint64_t>(amp) * gain / 100);
  }
  // Endless hold of a lone INFINITE point.
  if (v.active == 0 && last == kInfinite) {
    v.active = 1;
    return static_cast<int>(static_cast<uint64_t>(v.amplitudes[n - 1]) * gain / 100);
  }
  return kNone;
}

uint8_t ApplyGlobalGain(int level, uint32_t globalGain) {
  uint64_t x = static_cast<uint64_t>(level);
  if (globalGain != 100) x = x * globalGain / 100;
  return static_cast<uint8_t>(std::min<uint64_t>(x, 255));
}

}  // namespace

uint8_t Interpolate(uint8_t a, uint8_t b, uint32_t t0, uint32_t t1, uint32_t t) {
  if (t1 == t0) return a;
  const unsigned d = a < b ? b - a : a - b;
  const long double r = static_cast<long double>(ClockDiff(static_cast<int32_t>(t), static_cast<int32_t>(t0))) /
                        static_cast<long double>(ClockDiff(static_cast<int32_t>(t1), static_cast<int32_t>(t0)));
  long double v = std::trunc(r * d);
  if (!(v >= 0 && v < 256)) {
    v = std::fmod(v, 256.0L);
    if (v < 0) v += 256;
  }
  const auto x = static_cast<uint8_t>(static_cast<unsigned>(v));
  return a < b ? static_cast<uint8_t>(a + x) : static_cast<uint8_t>(a - x);
}

uint8_t ComputeZoneAmplitude(std::vector<EffectRecord>& playing, uint32_t zone, int32_t now,
                             uint32_t globalGain) {
  int max = 0;
  for (EffectRecord& p : playing) {
    if (p.paused) continue;
    const int32_t f = ClockDiff(now, p.clkStart);
    for (VibrationRecord& v : p.vibrations) {
      if ((v.zones & zone) == 0 || v.active == 0) continue;
      max = std::max(max, VibrationLevel(v, p.gain, p.clkLength, f));
    }
  }
  return ApplyGlobalGain(max, globalGain);
}

void ComputeFrame(std::vector<EffectRecord>& playing, int32_t now, uint32_t globalGain,
                  device::Frame& frame, uint32_t frameBytes, FillerGenerator& filler) {
  frameBytes = std::min<uint32_t>(frameBytes, device::kFrameBytes);
  const uint32_t zoneBytes = frameBytes > 1 ? std::min<uint32_t>(frameBytes - 1, 6) : 0;
  uint32_t computed = 0;
  for (uint32_t i = 0; i < zoneBytes; ++i) computed |= kFrameZoneBits[i];

  int level[6] = {};
  if (computed != 0) {
    for (EffectRecord& p : playing) {
      if (p.paused) continue;
      const int32_t f = ClockDiff(now, p.clkStart);
      for (VibrationRecord& v : p.vibrations) {
        // Within one frame a vibration gives the same level on each of its
        // zones, and one that ends is skipped by the zones after: one visit
        // per vibration is the same as one per zone.
        if ((v.zones & computed) == 0 || v.active == 0) continue;
        const int h = VibrationLevel(v, p.gain, p.clkLength, f);
        if (h == kNone) continue;
        for (uint32_t i = 0; i < zoneBytes; ++i) {
          if (v.zones & kFrameZoneBits[i]) level[i] = std::max(level[i], h);
        }
      }
    }
  }
  for (uint32_t i = 1; i < frameBytes; ++i) {
    frame[i] = i <= 6 ? ApplyGlobalGain(level[i - 1], globalGain) : filler.Next();
  }
}

bool FrameChanged(const device::Frame& current, const device::Frame& previous,
                  uint32_t outputReportLength, bool& resendPending) {
  const uint32_t k = std::min<uint32_t>(outputReportLength, 7);
  for (uint32_t j = 1; j < k; ++j) {
    if (current[j] != previous[j]) {
      resendPending = true;
      return true;
    }
  }
  if (resendPending) {
    resendPending = false;
    return true;
  }
  return false;
}

}  // namespace tremmox::engine
