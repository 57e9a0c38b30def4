/*
 * Computes an effect's cycle length from its non-looped vibrations: the largest last point time,
 * or -1 as soon as any of their times is kInfinite.
 */
#include "engine/compute_length.h"

#include <algorithm>

namespace tremmox::engine {

int32_t ComputeLength(const EffectRecord& effect) {
  int32_t length = 0;
  for (const VibrationRecord& v : effect.vibrations) {
    if (v.looped) continue;
    for (uint32_t t : v.times) {
      if (t == kInfinite) return -1;
    }
    if (!v.times.empty()) length = std::max(length, static_cast<int32_t>(v.times.back()));
  }
  return length;
}

}  // namespace tremmox::engine
