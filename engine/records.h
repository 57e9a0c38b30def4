// The records of the effects engine: one vibration (points on a set of motor
// zones) and one effect (an ordered set of vibrations with its playback
// state). The same EffectRecord type serves for an effect in the store and
// for its playing copy; the engine owns every record, and records are copied
// whole (vibrations and point sequences included), never shared.
#ifndef TREMMOX_ENGINE_RECORDS_H
#define TREMMOX_ENGINE_RECORDS_H

#include <cstdint>
#include <vector>

namespace tremmox::engine {

// A point time that is never passed: as the last point of a vibration its
// amplitude holds for ever; as a repeat count the effect plays endlessly.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The largest finite point time in milliseconds, inclusive.
constexpr uint32_t kMaxFiniteTime = 1000000u;

// The six motor zone bits. Other bits of a zone mask are stored and reported
// back but drive nothing.
constexpr uint32_t kZoneBitsMask = 0x0E0Eu;

// Zone bit of each frame byte: kFrameZoneBits[i - 1] is carried by byte i
// (zones 1 to 6 in wire order).
constexpr uint32_t kFrameZoneBits[6] = {0x200u, 0x002u, 0x400u, 0x004u, 0x800u, 0x008u};

// Overall and per-effect gains start at this percentage.
constexpr uint32_t kFullGain = 100u;

struct VibrationRecord {
  uint32_t id = 0;       // vibration identifier
  uint8_t looped = 0;    // replays its points until its effect's cycle ends
  uint32_t zones = 0;    // zone mask
  uint8_t active = 0;    // playing copy: not yet ended in this cycle; 0 when stored
  std::vector<uint32_t> times;      // point times, not decreasing (validated)
  std::vector<uint8_t> amplitudes;  // one amplitude per time
};

struct EffectRecord {
  uint32_t id = 0;             // effect identifier
  int32_t ownerId = 0;         // the interface object that created it
  uint32_t gain = kFullGain;   // percent
  // 0: not playing. kInfinite: endless. Otherwise, stored: the count of the
  // last start; playing copy: cycles still to play, the current one included.
  uint32_t repeats = 0;
  uint8_t paused = 0;
  uint8_t updatePending = 0;   // stored: the playing copy must take this over
  // Stored: a start was marked since the last synchronisation. The retiring
  // of a finished copy leaves such a start standing instead of clearing it.
  uint8_t startPending = 0;
  int32_t clkStart = 0;        // playing copy: engine clock at the cycle's start
  int32_t clkLength = 0;       // cycle length in ms, -1 for endless
  int32_t pauseClock = 0;      // playing copy: engine clock when it was paused
  std::vector<VibrationRecord> vibrations;  // in the order they were added
};

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_RECORDS_H
