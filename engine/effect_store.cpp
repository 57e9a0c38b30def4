// The store operations of VibroEngine: build, copy, edit, query and delete
// stored effects. Each holds effectsMutex for its lookup and change only.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include "engine/validation.h"
#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

// The last vibration with that id over the whole store (the walk's answer
// when several effects hold it), or null. Called with effectsMutex held.
const VibrationRecord* FindLastVibration(const std::vector<EffectRecord>& store,
                                         uint32_t vibrationId) {
  // The walk does not stop at the first hit: the break leaves only the current effect, so a match
  // in a later effect replaces it; with id 7 in effects A and C, C's vibration is returned.
  const VibrationRecord* found = nullptr;
  for (const EffectRecord& e : store) {
    for (const VibrationRecord& v : e.vibrations) {
      if (v.id == vibrationId) {
        found = &v;
        break;
      }
    }
  }
  return found;
}

uint8_t ScaleAmplitude(uint8_t amplitude, double factor) {
  // Clamped to 0 below 1.0 and to 255 above 255.0, and otherwise truncated: amplitude 7 at 50%
  // gives 3.5 and so 3, 200 at 150% gives 300 and so 255, and 3 at 25% gives 0.75 and so 0.
  const double x = amplitude * factor;
  if (x < 1.0) return 0;
  if (x > 255.0) return 255;
  return static_cast<uint8_t>(x);
}

}  // namespace

uint32_t VibroEngine::CreateEffect(int32_t ownerId) {
  EffectRecord record;
  // The id is drawn before effectsMutex is taken, because a draw at the wrap takes that same
  // mutex.
  record.id = nextEffectId_.Draw();
  record.ownerId = ownerId;
  std::lock_guard lock(effectsMutex_);
  storedEffects_.push_back(std::move(record));
  return storedEffects_.back().id;
}

bool VibroEngine::CloneEffect(uint32_t effectId, uint32_t* newEffectId) {
  // Drawn outside the lock for the same reason as in CreateEffect; when the source is missing, the
  // drawn id is not used.
  const uint32_t id = nextEffectId_.Draw();
  std::lock_guard lock(effectsMutex_);
  const EffectRecord* source = FindStored(effectId);
  if (source == nullptr) return false;
  // A bad_alloc from the copy or the append reports false; *newEffectId is written only on
  // success.
  try {
    EffectRecord copy = *source;
    copy.id = id;
    storedEffects_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return false;
  }
  *newEffectId = id;
  return true;
}

int VibroEngine::DeleteEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  const auto it = std::find_if(storedEffects_.begin(), storedEffects_.end(),
                               [&](const EffectRecord& e) { return e.id == effectId; });
  if (it == storedEffects_.end()) return 1;
  storedEffects_.erase(it);
  // The change is noted so that the next tick drops the playing copy, whose id is no longer
  // stored.
  NoteEffectsChanged();
  return 0;
}

uint32_t VibroEngine::SetVibration(uint32_t effectId, uint32_t zones, BOOL looped,
                                   const uint32_t* times, const uint8_t* amplitudes,
                                   uint32_t count) {
  // Returns 0 for invalid points or an unknown effect; 0 is never a drawn id, so callers can tell
  // failure from success.
  if (ValidateVibration(zones, count, times, amplitudes) != kVibrationValid) return 0;
  VibrationRecord record;
  record.id = nextVibrationId_.Draw();
  record.looped = looped != 0 ? 1 : 0;
  record.zones = zones;
  record.times.assign(times, times + count);
  record.amplitudes.assign(amplitudes, amplitudes + count);

  // Validation, the id draw and the point copies happen before the lock, so effectsMutex is held
  // only for the lookup and the append.
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 0;
  effect->vibrations.push_back(std::move(record));
  MarkIfPlaying(*effect);
  return effect->vibrations.back().id;
}

int VibroEngine::UpdateVibration(uint32_t effectId, uint32_t vibrationId, uint32_t zones,
                                 const uint32_t* times, const uint8_t* amplitudes,
                                 uint32_t count) {
  // Invalid points and an unknown vibration both give 2, and an unknown effect gives 1; the
  // vibration keeps its id and looped flag.
  if (ValidateVibration(zones, count, times, amplitudes) != kVibrationValid) return 2;
  // Copied before the lock so that the allocations happen outside effectsMutex; the moves below
  // then cannot fail.
  std::vector<uint32_t> newTimes(times, times + count);
  std::vector<uint8_t> newAmplitudes(amplitudes, amplitudes + count);

  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  const auto v = std::find_if(effect->vibrations.begin(), effect->vibrations.end(),
                              [&](const VibrationRecord& r) { return r.id == vibrationId; });
  if (v == effect->vibrations.end()) return 2;
  v->times = std::move(newTimes);
  v->amplitudes = std::move(newAmplitudes);
  v->zones = zones;
  MarkIfPlaying(*effect);
  return 0;
}

int VibroEngine::DeleteEffectVibration(uint32_t vibrationId) {
  std::lock_guard lock(effectsMutex_);
  // Searches the effects in store order and removes only the first vibration found with the id,
  // then stops.
  for (EffectRecord& e : storedEffects_) {
    const auto v = std::find_if(e.vibrations.begin(), e.vibrations.end(),
                                [&](const VibrationRecord& r) { return r.id == vibrationId; });
    if (v != e.vibrations.end()) {
      e.vibrations.erase(v);
      MarkIfPlaying(e);
      return 0;
    }
  }
  return 2;
}

int VibroEngine::UpdateEffectAmplitudes(uint32_t effectId, uint32_t percent) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  // Percent 100 leaves the amplitudes unchanged and 50 halves them; the scaling rewrites the
  // stored points for good, unlike the gain.
  const double factor = static_cast<double>(percent) / 100.0;
  for (VibrationRecord& v : effect->vibrations) {
    for (uint8_t& a : v.amplitudes) a = ScaleAmplitude(a, factor);
  }
  if (!effect->vibrations.empty()) MarkIfPlaying(*effect);
  return 0;
}

bool VibroEngine::SetEffectGain(uint32_t effectId, uint32_t gain) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return false;
  if (effect->gain != gain) {
    effect->gain = gain;
    MarkIfPlaying(*effect);
  }
  return true;
}

// Takes no lock; the order is relaxed because nothing else is ordered with this store.
void VibroEngine::SetGain(uint32_t gain) { globalGain_.store(gain, std::memory_order_relaxed); }

uint32_t VibroEngine::GetEffectLength(uint32_t effectId, uint8_t* infinite) {
  std::lock_guard lock(effectsMutex_);
  const EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 0;
  // Unlike ComputeLength, every finite time of a non-looped vibration counts, not just its last,
  // and a kInfinite time sets *infinite without ending the walk; *infinite is left untouched when
  // there is none. Times {0, 500, kInfinite} give 500 with *infinite = 1.
  int32_t length = 0;
  for (const VibrationRecord& v : effect->vibrations) {
    if (v.looped) continue;
    for (uint32_t t : v.times) {
      if (t == kInfinite) {
        *infinite = 1;
      } else {
        length = std::max(length, static_cast<int32_t>(t));
      }
    }
  }
  return static_cast<uint32_t>(length);
}

bool VibroEngine::GetEffectInfo(uint32_t effectId, uint32_t* gain, uint32_t* vibrationCount) {
  std::lock_guard lock(effectsMutex_);
  const EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return false;
  *gain = effect->gain;
  *vibrationCount = static_cast<uint32_t>(effect->vibrations.size());
  return true;
}

bool VibroEngine::GetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount,
                                      uint32_t* vibrationIds) {
  std::lock_guard lock(effectsMutex_);
  const EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return false;
  *vibrationCount = static_cast<uint32_t>(effect->vibrations.size());
  // Writes one id per vibration in insertion order; vibrationIds must have room for all of them.
  for (const VibrationRecord& v : effect->vibrations) *vibrationIds++ = v.id;
  return true;
}

bool VibroEngine::GetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones, BOOL* looped,
                                     uint32_t* pointCount) {
  std::lock_guard lock(effectsMutex_);
  if (const VibrationRecord* v = FindLastVibration(storedEffects_, vibrationId)) {
    *zones = v->zones;
    // looped may be null; the other outputs are written only when a vibration with the id exists.
    if (looped != nullptr) *looped = v->looped ? 1 : 0;
    *pointCount = static_cast<uint32_t>(v->times.size());
  }
  return true;
}

bool VibroEngine::GetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount, uint32_t* times,
                                     uint8_t* amplitudes) {
  std::lock_guard lock(effectsMutex_);
  if (const VibrationRecord* v = FindLastVibration(storedEffects_, vibrationId)) {
    *pointCount = static_cast<uint32_t>(v->times.size());
    // times and amplitudes must each have room for the point count.
    std::copy(v->times.begin(), v->times.end(), times);
    std::copy(v->amplitudes.begin(), v->amplitudes.end(), amplitudes);
  }
  return true;
}

bool VibroEngine::ReplaceEffect(uint32_t effectId, EffectRecord loaded) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return false;
  // A mark not yet taken over (a stop, say) must survive the new content:
  // the copy it concerns still plays until the next tick ends it.
  const bool mark = effect->repeats != 0 || effect->updatePending != 0;
  // The stored identity and owner are kept, so ids already handed out and removal by owner still
  // reach the record.
  loaded.id = effect->id;
  loaded.ownerId = effect->ownerId;
  // A start mark in the loaded content is dropped, while its repeats and pause are taken over.
  loaded.startPending = 0;
  *effect = std::move(loaded);
  if (mark) {
    effect->updatePending = 1;
    NoteEffectsChanged();
  }
  return true;
}

}  // namespace tremmox::engine
