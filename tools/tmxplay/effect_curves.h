// Amplitudes of an effect at a given time, computed from its records the way
// the engine's tick computes them, for tmxplay's live display and plots. It
// evaluates one cycle at a time; the engine's bookkeeping of which
// vibrations have ended is replaced by the rules it implements (a non-looped
// vibration is silent after its last finite point, a looped one after the
// cycle's end).
#ifndef TREMMOX_TOOLS_TMXPLAY_EFFECT_CURVES_H
#define TREMMOX_TOOLS_TMXPLAY_EFFECT_CURVES_H

#include <array>
#include <cstdint>
#include <optional>

#include "engine/records.h"

namespace tremmox::tmxplay {

// Amplitude between the points (t0, a) and (t1, b) at time t, t0 <= t < t1:
// the share of the way from a to b, truncated toward a.
uint8_t Interpolate(uint8_t a, uint8_t b, uint32_t t0, uint32_t t1, uint32_t t);

// The vibration's own amplitude at `effectTime` ms into a cycle of
// `cycleLength` ms (-1: endless), before gains; nothing when it contributes
// nothing then (before its first point, after its end, in the instant a
// looped vibration's period ends, or a looped vibration past the cycle).
std::optional<uint8_t> VibrationAmplitude(const engine::VibrationRecord& vibration,
                                          int32_t cycleLength, int32_t effectTime);

// The six zone amplitudes (zone 1 to 6, frame order) of `effect` at
// `effectTime` ms into its cycle: per zone the largest vibration amplitude
// scaled by the effect gain, then scaled by `overallGain` (both percent).
std::array<uint8_t, 6> ZoneAmplitudes(const engine::EffectRecord& effect, int32_t effectTime,
                                      uint32_t overallGain);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_EFFECT_CURVES_H
