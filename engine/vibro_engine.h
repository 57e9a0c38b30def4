// VibroEngine: the one effects engine of the process. It owns every effect
// and vibration record; host objects reach them by identifier through the
// interface layer, which checks pointers and ranges before calling here. The
// engine trusts its arguments: output pointers are valid and arrays hold the
// counts the caller gives.
//
// Result conventions: 0 done, 1 no such effect, 2 invalid points or no such
// vibration; Booleans for queries; a new identifier, 0 meaning failure.
// Operations that build or copy records may throw std::bad_alloc when memory
// runs out (CloneEffect answers false instead); the store is then unchanged
// and no lock stays held. The interface layer catches.
//
// Locks (see the member declarations for what each guards):
//   effectsMutex  "Tremmox Effects Mutex for process %X": storedEffects, the
//                 records in it, effectsChanged, the identifier counters'
//                 wrap step. Every store and playback operation takes it for
//                 its lookup and change only; validation, copying the
//                 caller's arrays and drawing identifiers happen before it
//                 is taken.
#ifndef TREMMOX_ENGINE_VIBRO_ENGINE_H
#define TREMMOX_ENGINE_VIBRO_ENGINE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine_services.h"
#include "engine/id_counter.h"
#include "engine/records.h"
#include "platform/sync/named_mutex.h"
#include "tremmox/com.h"

namespace tremmox::engine {

inline constexpr char kEffectsMutexFormat[] = "Tremmox Effects Mutex for process %X";
inline constexpr char kReentranceMutexFormat[] = "Tremmox Timer Reentrance Mutex for process %X";

class VibroEngine {
 public:
  // Takes ownership of the services. Counters start at 0 (first identifiers
  // are 1), gains at 100, both effect lists empty.
  explicit VibroEngine(EngineServices services);
  ~VibroEngine();
  VibroEngine(const VibroEngine&) = delete;
  VibroEngine& operator=(const VibroEngine&) = delete;

  // --- store --------------------------------------------------------------
  // New empty effect owned by `ownerId`, appended to the store; its id.
  uint32_t CreateEffect(int32_t ownerId);
  // Copies the effect whole (owner, gain, playback fields, vibrations with
  // their identifiers) under a new identifier, drawn first even when the
  // source does not exist. False (newEffectId untouched) when there is no
  // such effect or memory ran out.
  bool CloneEffect(uint32_t effectId, uint32_t* newEffectId);
  // 0 deleted (sets effectsChanged), 1 no such effect.
  int DeleteEffect(uint32_t effectId);
  // Validates, draws a vibration id, appends a copy of the points. The new
  // id, or 0 when the points are invalid (no id drawn) or there is no such
  // effect (the id is used up).
  uint32_t SetVibration(uint32_t effectId, uint32_t zones, BOOL looped, const uint32_t* times,
                        const uint8_t* amplitudes, uint32_t count);
  // Replaces the points and zones of the effect's first vibration with that
  // id; `looped` stays. 0 done, 1 no such effect, 2 invalid points (tested
  // first) or no such vibration in that effect.
  int UpdateVibration(uint32_t effectId, uint32_t vibrationId, uint32_t zones,
                      const uint32_t* times, const uint8_t* amplitudes, uint32_t count);
  // Removes one vibration: the first with that id in the first effect (in
  // store order) that has one. 0 done, 2 none.
  int DeleteEffectVibration(uint32_t vibrationId);
  // Scales every amplitude of the effect by percent/100: below 1 gives 0,
  // above 255 gives 255, otherwise truncated. Compounds. 0 done, 1 none.
  int UpdateEffectAmplitudes(uint32_t effectId, uint32_t percent);
  // True when the effect exists (also when the gain was already equal).
  bool SetEffectGain(uint32_t effectId, uint32_t gain);
  // Overall gain in percent; one atomic store, no lock, no flag.
  void SetGain(uint32_t gain);
  uint32_t globalGain() const { return globalGain_.load(std::memory_order_relaxed); }
  // Largest finite time over the non-looped vibrations; sets *infinite to 1
  // when one of their times is INFINITE, never clears it. An unknown effect
  // gives 0 and leaves *infinite alone.
  uint32_t GetEffectLength(uint32_t effectId, uint8_t* infinite);
  // Gain and vibration count; false (outputs untouched) when there is no
  // such effect.
  bool GetEffectInfo(uint32_t effectId, uint32_t* gain, uint32_t* vibrationCount);
  // Vibration count, then the ids in order; vibrationIds must have room for
  // the count. False (outputs untouched) when there is no such effect.
  bool GetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount, uint32_t* vibrationIds);
  // Zones, looped (0 or 1; only when `looped` is not null) and point count of
  // the vibration; of several effects holding the id, the last in store
  // order answers. Always true; outputs untouched when nobody holds the id.
  bool GetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones, BOOL* looped,
                          uint32_t* pointCount);
  // Point count and the points, chosen as GetVibrationInfoEx chooses; the
  // arrays must have room for the count. Always true.
  bool GetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount, uint32_t* times,
                          uint8_t* amplitudes);
  static uint32_t GetMaxNonInfiniteVibrationLength();

  // --- playback marks -----------------------------------------------------
  // Each marks the stored effect (updatePending, effectsChanged) for the next
  // tick and returns 0, or 1 when there is no such effect. None of them looks
  // at whether the effect plays.
  int StartEffect(uint32_t effectId, uint32_t repeats);  // repeats = the count
  int StopEffect(uint32_t effectId);    // repeats 0, paused 0, pauseClock 0
  int PauseEffect(uint32_t effectId);   // paused 1
  int ResumeEffect(uint32_t effectId);  // paused 0

  // --- identifiers and loading (the effect file loader) -------------------
  // Draws the next vibration identifier (atomic; wraps to 2). Not with
  // effectsMutex held.
  uint32_t DrawVibrationId();
  // Replaces the first stored effect whose id is `effectId` (any owner) by
  // `loaded`, keeping the stored ownerId and id; when the stored effect was
  // playing (repeats not 0) the new record gets updatePending and the engine
  // effectsChanged, so the next tick ends its playing copy. False when no
  // stored effect has the identifier; nothing changes then.
  bool ReplaceEffect(uint32_t effectId, EffectRecord loaded);

  // --- owners -------------------------------------------------------------
  // Remove the owner's effects. Close also shuts the device and the timer
  // down when no effect of any owner remains.
  void Close(int32_t ownerId);
  void Reset(int32_t ownerId);

  // --- inspection, for diagnostics and tests ------------------------------
  // A copy of the first stored effect with that id, taken under effectsMutex.
  std::optional<EffectRecord> StoredEffect(uint32_t effectId);
  size_t StoredEffectCount();
  bool effectsChanged() const { return effectsChanged_.load(std::memory_order_relaxed); }
  const platform::NamedMutex& effectsMutex() const { return effectsMutex_; }
  IdCounter& effectIdCounter() { return nextEffectId_; }
  IdCounter& vibrationIdCounter() { return nextVibrationId_; }

 private:
  // Called with effectsMutex held.
  EffectRecord* FindStored(uint32_t effectId);
  // Called with effectsMutex held: the playing-change rule.
  void MarkIfPlaying(EffectRecord& effect);
  // Called with effectsMutex held. Removes every record of the owner; sets
  // effectsChanged when one went.
  void RemoveOwnerEffects(int32_t ownerId);

  EngineServices services_;

  // The two named mutexes are never held together.
  platform::NamedMutex reentranceMutex_;
  platform::NamedMutex effectsMutex_;

  IdCounter nextEffectId_{effectsMutex_};
  IdCounter nextVibrationId_{effectsMutex_};

  // Guarded by effectsMutex_.
  std::vector<EffectRecord> storedEffects_;
  // Set under effectsMutex_; the tick tests it without the mutex.
  std::atomic<bool> effectsChanged_{false};
  // One 32-bit store and read, no lock.
  std::atomic<uint32_t> globalGain_{kFullGain};
};

// The engine of the process, made at library load with the real services.
VibroEngine& Engine();

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_VIBRO_ENGINE_H
