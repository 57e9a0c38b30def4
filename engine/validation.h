// The rule set every vibration passes before it enters the engine, whether it
// comes from a host program, from an effect file, or is only being tested.
#ifndef TREMMOX_ENGINE_VALIDATION_H
#define TREMMOX_ENGINE_VALIDATION_H

#include <cstdint>

namespace tremmox::engine {

// Engine error codes of vibration validation.
enum ValidationCode : uint32_t {
  kVibrationValid = 0,
  kNoVibrationZones = 81,           // none of the six zone bits is set
  kVibrationLengthZero = 82,        // the last time is 0
  kTooFewPoints = 83,               // no points, or one that is not INFINITE
  kInfiniteNotLast = 84,            // an INFINITE time before the last point
  kInfiniteAmplitudeDiffers = 85,   // INFINITE last amplitude differs from the previous
  kInfiniteAmplitudeZero = 86,      // INFINITE last point with amplitude 0
  kTimeDecreases = 87,              // a finite time below its predecessor
  kThreeEqualTimes = 88,            // three equal times in a row
  kTimeOutOfRange = 89,             // a finite time above 1000000
};

// Returns 0 when the vibration is valid, else the code of the first rule that
// fails, the rules being tried in the order of the codes' comments above
// (81, 83, 84, 85, 86, 87, 88, 89 before the last point, then the last time:
// 89 or 82). Reads exactly `count` elements of each array. Pure: touches no
// engine state and takes no lock; safe on any thread.
uint32_t ValidateVibration(uint32_t zones, uint32_t count, const uint32_t* times,
                           const uint8_t* amplitudes);

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_VALIDATION_H
