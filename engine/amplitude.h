// The amplitude computation: the playing copies mixed into one amplitude per
// zone, and the change test that decides whether a frame is sent.
//
// Per zone, every vibration of every playing copy that is not paused gives
// its interpolated amplitude at the effect time, scaled by its effect's gain;
// the largest of them, scaled by the overall gain, is the zone's amplitude.
// Along the way the `active` flags of the vibrations are kept: a vibration
// that has ended in the current cycle is inactive, and AdvanceCycles ends
// the cycle when all are.
//
// All of it runs on the timer thread inside a tick and allocates nothing.
#ifndef TREMMOX_ENGINE_AMPLITUDE_H
#define TREMMOX_ENGINE_AMPLITUDE_H

#include <cstdint>
#include <vector>

#include "device/frame_cipher.h"
#include "engine/records.h"

namespace tremmox::engine {

// Amplitudes a and b at the point times t0 and t1, at the instant t:
// a + (b - a) * (t - t0) / (t1 - t0), the fraction in extended precision,
// rounded toward a. For t0 <= t < t1 the result lies between a and b.
uint8_t Interpolate(uint8_t a, uint8_t b, uint32_t t0, uint32_t t1, uint32_t t);

// The amplitude of zone bit `zone` at engine time `now` under the overall
// gain, over all vibrations of the playing copies; updates their `active`
// flags. The definition the frame computation follows, one zone at a time.
uint8_t ComputeZoneAmplitude(std::vector<EffectRecord>& playing, uint32_t zone, int32_t now,
                             uint32_t globalGain);

// The pseudo-random filler of frame bytes 7 and 8.
class FillerGenerator {
 public:
  uint8_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<uint8_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 1;
};

// Fills bytes 1 .. frameBytes - 1 of `frame` (frameBytes at most 9): bytes 1
// to 6 with the zone amplitudes in wire order, 7 and 8 with filler. Gives
// the same bytes and flags as ComputeZoneAmplitude zone by zone, but walks
// each vibration once for all its zones.
void ComputeFrame(std::vector<EffectRecord>& playing, int32_t now, uint32_t globalGain,
                  device::Frame& frame, uint32_t frameBytes, FillerGenerator& filler);

// True when `current` must be sent: one of its zone bytes (1 up to the
// report length, at most 6) differs from `previous`, which also sets
// `resendPending`; otherwise, once, when `resendPending` is set (cleared).
bool FrameChanged(const device::Frame& current, const device::Frame& previous,
                  uint32_t outputReportLength, bool& resendPending);

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_AMPLITUDE_H
