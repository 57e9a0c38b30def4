// The four playback operations. They only mark the stored effect; the next
// tick carries the marks over into the playing copies.
#include <mutex>

#include "engine/vibro_engine.h"

namespace tremmox::engine {
int VibroEngine::StartEffect(uint32_t effectId, uint32_t repeats) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  effect->repeats = repeats;
  effect->updatePending = 1;
  // startPending lets the retiring of a copy that finishes before the next sync leave this start
  // standing.
  effect->startPending = 1;
  NoteEffectsChanged();
  return 0;
}

int VibroEngine::StopEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  // repeats 0 makes the next sync remove the copy; clearing the pause means a later start does not
  // begin paused.
  effect->repeats = 0;
  effect->paused = 0;
  effect->pauseClock = 0;
  effect->updatePending = 1;
  effect->startPending = 0;
  NoteEffectsChanged();
  return 0;
}

int VibroEngine::PauseEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  // The tick stamps pauseClock when the copy takes the pause; on an effect that is not playing,
  // the flag stays stored and a later start creates its copy paused.
  effect->paused = 1;
  effect->updatePending = 1;
  NoteEffectsChanged();
  return 0;
}

int VibroEngine::ResumeEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  EffectRecord* effect = FindStored(effectId);
  if (effect == nullptr) return 1;
  // At the tick, clkStart moves forward by the paused span, so the effect resumes where it
  // stopped.
  effect->paused = 0;
  effect->updatePending = 1;
  NoteEffectsChanged();
  return 0;
}

}  // namespace tremmox::engine
