/*
 * Checks a vibration's zone mask and points against the rules in a fixed order, and returns the
 * first failing rule's code, or 0.
 */
#include "engine/validation.h"

#include "engine/records.h"

namespace tremmox::engine {

uint32_t ValidateVibration(uint32_t zones, uint32_t count, const uint32_t* times,
                           const uint8_t* amplitudes) {
  if ((zones & kZoneBitsMask) == 0) return kNoVibrationZones;
  if (count == 0 || (count == 1 && times[0] != kInfinite)) return kTooFewPoints;

  const uint32_t last = count - 1;
  for (uint32_t i = 0; i < last; ++i) {
    if (times[i] == kInfinite) return kInfiniteNotLast;
  }
  // Past the point-count rule, count is 1 only for a lone kInfinite point, which is why the
  // amplitude comparison needs count > 1.
  const bool endless = times[last] == kInfinite;
  if (endless && count > 1 && amplitudes[last] != amplitudes[last - 1]) {
    return kInfiniteAmplitudeDiffers;
  }
  if (endless && amplitudes[last] == 0) return kInfiniteAmplitudeZero;

  for (uint32_t i = 1; i < count; ++i) {
    if (times[i] != kInfinite && times[i] < times[i - 1]) return kTimeDecreases;
  }
  for (uint32_t i = 2; i < count; ++i) {
    if (times[i - 2] == times[i - 1] && times[i - 1] == times[i]) return kThreeEqualTimes;
  }
  for (uint32_t i = 0; i < last; ++i) {
    if (times[i] > kMaxFiniteTime) return kTimeOutOfRange;
  }
  // The last time is range-checked only when it is finite. The zero-length test looks at the last
  // time alone, so {5, 5} passes.
  if (!endless && times[last] > kMaxFiniteTime) return kTimeOutOfRange;
  if (times[last] == 0) return kVibrationLengthZero;
  return kVibrationValid;
}

}  // namespace tremmox::engine
