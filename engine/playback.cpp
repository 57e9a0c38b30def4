/*
 * Keeps the tick's playing copies matched to the stored effects. Each marked stored record
 * creates, updates or removes its copy and loses its mark. Copies of effects gone from the store
 * are dropped. The copies then lose the vibrations whose zones the report length cannot carry.
 */
#include "engine/playback.h"

#include <algorithm>

#include "engine/compute_length.h"

namespace tremmox::engine {
namespace {

void ActivateAll(EffectRecord& p) {
  for (VibrationRecord& v : p.vibrations) v.active = 1;
}

}  // namespace

void UpdateFrom(EffectRecord& p, const EffectRecord& e, int32_t now) {
  if (!p.paused && e.paused) p.pauseClock = now;
  // Paused at 1000 and resumed at 1300 with clkStart 500, clkStart becomes 800, so the effect time
  // continues from where it stopped.
  if (p.paused && !e.paused) p.clkStart = ClockAdd(p.clkStart, ClockDiff(now, p.pauseClock));
  p.paused = e.paused;
  p.repeats = e.repeats;
  p.gain = e.gain;
  p.vibrations = e.vibrations;
  p.clkLength = ComputeLength(p);
  ActivateAll(p);
}

uint32_t UnsupportedZones(uint32_t outputReportLength) {
  uint32_t unsupported = 0;
  for (uint32_t byte = 1; byte <= 6; ++byte) {
    // With report length 4, bytes 4 to 6 are missing, which gives zones 0x004, 0x800 and 0x008.
    if (byte >= outputReportLength) unsupported |= kFrameZoneBits[byte - 1];
  }
  return unsupported;
}

void CleanZones(std::vector<EffectRecord>& playing, uint32_t outputReportLength) {
  const uint32_t unsupported = UnsupportedZones(outputReportLength);
  if (unsupported == 0) return;
  for (EffectRecord& p : playing) {
    std::erase_if(p.vibrations,
                  [&](const VibrationRecord& v) { return (v.zones & ~unsupported) == 0; });
  }
}

void SyncPlayingEffects(std::vector<EffectRecord>& stored, std::vector<EffectRecord>& playing,
                        int32_t now, uint32_t outputReportLength, std::vector<uint32_t>& scratch) {
  for (EffectRecord& e : stored) {
    if (!e.updatePending) continue;
    const auto p = std::find_if(playing.begin(), playing.end(),
                                [&](const EffectRecord& r) { return r.id == e.id; });
    // A new copy starts its cycle now, a copy already playing keeps its position, and a stopped
    // effect loses its copy.
    if (e.repeats != 0 && p == playing.end()) {
      EffectRecord& copy = playing.emplace_back(e);
      copy.clkStart = now;
      copy.clkLength = ComputeLength(copy);
      ActivateAll(copy);
      if (copy.paused) copy.pauseClock = now;
    } else if (e.repeats != 0) {
      UpdateFrom(*p, e, now);
    } else if (p != playing.end()) {
      playing.erase(p);
    }
    e.updatePending = 0;
    e.startPending = 0;
  }

  scratch.clear();
  // Sorted ids allow a binary search, and scratch keeps its capacity across ticks.
  for (const EffectRecord& e : stored) scratch.push_back(e.id);
  std::sort(scratch.begin(), scratch.end());
  std::erase_if(playing, [&](const EffectRecord& p) {
    return !std::binary_search(scratch.begin(), scratch.end(), p.id);
  });

  CleanZones(playing, outputReportLength);
}

}  // namespace tremmox::engine
