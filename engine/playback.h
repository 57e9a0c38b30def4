// The tick steps that own the playing copies: SyncPlayingEffects brings them
// in line with the store, AdvanceCycles ends, repeats or retires a copy once
// all its vibrations have ended. Only the tick calls these, on the timer
// thread; the playing copies belong to it alone.
#ifndef TREMMOX_ENGINE_PLAYBACK_H
#define TREMMOX_ENGINE_PLAYBACK_H

#include <cstdint>
#include <vector>

#include "engine/engine_clock.h"
#include "engine/records.h"

namespace tremmox::engine {

// Takes over a stored record into its playing copy: the pause (shifting
// clkStart by the time spent paused on resume), repeats, gain and a deep copy
// of the vibrations, all active again; clkLength recomputed. The cycle's
// position (clkStart) is kept.
void UpdateFrom(EffectRecord& playing, const EffectRecord& stored, int32_t now);

// The zone bits whose frame byte lies at or beyond the report length.
uint32_t UnsupportedZones(uint32_t outputReportLength);

// Removes from every playing copy the vibrations that drive only zones the
// seat lacks. Stored effects keep them.
void CleanZones(std::vector<EffectRecord>& playing, uint32_t outputReportLength);

// Called with effectsMutex held, when effectsChanged is set: for each stored
// record marked updatePending (in store order) makes, updates or removes its
// playing copy and clears the mark; then drops copies of effects no longer
// stored, and cleans zones. `scratch` is working room kept by the caller so
// that a steady tick does not allocate.
void SyncPlayingEffects(std::vector<EffectRecord>& stored, std::vector<EffectRecord>& playing,
                        int32_t now, uint32_t outputReportLength, std::vector<uint32_t>& scratch);

// For each copy whose vibrations have all ended (or that has none): restart
// it one cycle length later while cycles remain (or endlessly), else retire
// it: `retire(id)` resets the stored record, then the copy is removed.
// True when some copy began a new cycle. Allocates nothing.
template <typename Retire>
bool AdvanceCycles(std::vector<EffectRecord>& playing, Retire&& retire) {
  bool restarted = false;
  for (size_t i = 0; i < playing.size();) {
    EffectRecord& p = playing[i];
    bool anyActive = false;
    for (const VibrationRecord& v : p.vibrations) anyActive = anyActive || v.active != 0;
    if (anyActive) {
      ++i;
      continue;
    }
    bool again = true;
    if (p.repeats != kInfinite) {
      if (p.repeats > 0) --p.repeats;
      again = p.repeats > 0;
    }
    if (again) {
      p.clkStart = ClockAdd(p.clkStart, p.clkLength);
      for (VibrationRecord& v : p.vibrations) v.active = 1;
      restarted = true;
      ++i;
    } else {
      retire(p.id);
      playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return restarted;
}

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_PLAYBACK_H
