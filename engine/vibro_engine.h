// VibroEngine: the one effects engine of the process. It owns every effect
// and vibration record; host objects reach them by identifier through the
// interface layer, which checks pointers and ranges before calling here. The
// engine trusts its arguments: output pointers are valid and arrays hold the
// counts the caller gives.
//
// Result conventions: 0 done, 1 no such effect, 2 invalid points or no such
// vibration; Booleans for queries; a new identifier, 0 meaning failure.
//
// Locks: effectsMutex guards storedEffects, the records in it, the engine
// flags and the identifier counters' wrap step. Every store and playback
// operation takes it for its lookup and change only; validation, copying the
// caller's arrays and drawing identifiers happen before it is taken.
#ifndef TREMMOX_ENGINE_VIBRO_ENGINE_H
#define TREMMOX_ENGINE_VIBRO_ENGINE_H

#include <cstdint>

#include "engine/records.h"
#include "tremmox/com.h"

namespace tremmox::engine {

class VibroEngine {
 public:
  // --- store --------------------------------------------------------------
  uint32_t CreateEffect(int32_t ownerId);
  bool CloneEffect(uint32_t effectId, uint32_t* newEffectId);
  int DeleteEffect(uint32_t effectId);
  uint32_t SetVibration(uint32_t effectId, uint32_t zones, BOOL looped, const uint32_t* times,
                        const uint8_t* amplitudes, uint32_t count);
  int UpdateVibration(uint32_t effectId, uint32_t vibrationId, uint32_t zones,
                      const uint32_t* times, const uint8_t* amplitudes, uint32_t count);
  int DeleteEffectVibration(uint32_t vibrationId);
  int UpdateEffectAmplitudes(uint32_t effectId, uint32_t percent);
  bool SetEffectGain(uint32_t effectId, uint32_t gain);
  void SetGain(uint32_t gain);
  uint32_t GetEffectLength(uint32_t effectId, uint8_t* infinite);
  bool GetEffectInfo(uint32_t effectId, uint32_t* gain, uint32_t* vibrationCount);
  bool GetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount, uint32_t* vibrationIds);
  bool GetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones, BOOL* looped,
                          uint32_t* pointCount);
  bool GetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount, uint32_t* times,
                          uint8_t* amplitudes);
  static uint32_t GetMaxNonInfiniteVibrationLength();

  // --- playback marks -----------------------------------------------------
  int StartEffect(uint32_t effectId, uint32_t repeats);
  int StopEffect(uint32_t effectId);
  int PauseEffect(uint32_t effectId);
  int ResumeEffect(uint32_t effectId);

  // --- identifiers and loading (the effect file loader) -------------------
  // Draws the next vibration identifier (atomic; wraps to 2).
  uint32_t DrawVibrationId();
  // Replaces the first stored effect whose id is `effectId` (any owner) by
  // `loaded`, keeping the stored ownerId; when the stored effect was playing
  // (repeats not 0) the new record gets updatePending and the engine
  // effectsChanged, so the next tick ends its playing copy. False when no
  // stored effect has the identifier; nothing changes then.
  bool ReplaceEffect(uint32_t effectId, EffectRecord loaded);

  // --- owners -------------------------------------------------------------
  // Remove the owner's effects. Close also shuts the device and the timer
  // down when no effect of any owner remains.
  void Close(int32_t ownerId);
  void Reset(int32_t ownerId);
};

// The engine of the process, made at library load.
VibroEngine& Engine();

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_VIBRO_ENGINE_H
