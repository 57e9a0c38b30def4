// The cycle length of an effect, as playback uses it.
#ifndef TREMMOX_ENGINE_COMPUTE_LENGTH_H
#define TREMMOX_ENGINE_COMPUTE_LENGTH_H

#include <cstdint>

#include "engine/records.h"

namespace tremmox::engine {

// Over the vibrations that are not looped: -1 when any of their times is
// kInfinite, otherwise the largest of their last times (signed comparison),
// at least 0. Looped vibrations never count, so an effect with only looped
// vibrations, or none, has length 0. Pure; allocates nothing.
int32_t ComputeLength(const EffectRecord& effect);

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_COMPUTE_LENGTH_H
