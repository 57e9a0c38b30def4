// Withdrawing one interface object's effects: Close and Reset.
#include <algorithm>
#include <mutex>

#include "engine/vibro_engine.h"

namespace tremmox::engine {

void VibroEngine::RemoveOwnerEffects(int32_t ownerId) {
  const auto gone = std::remove_if(storedEffects_.begin(), storedEffects_.end(),
                                   [&](const EffectRecord& e) { return e.ownerId == ownerId; });
  if (gone == storedEffects_.end()) return;
  storedEffects_.erase(gone, storedEffects_.end());
  effectsChanged_.store(true, std::memory_order_relaxed);
}

void VibroEngine::Reset(int32_t ownerId) {
  std::lock_guard lock(effectsMutex_);
  RemoveOwnerEffects(ownerId);
  if (storedEffects_.empty()) {
    std::lock_guard device(deviceMutex_);
    seat_.SilenceDevice();
  }
}

void VibroEngine::Close(int32_t ownerId) {
  uint32_t timer = 0;
  {
    std::lock_guard lock(effectsMutex_);
    RemoveOwnerEffects(ownerId);
    if (!storedEffects_.empty()) return;  // others still hold effects
    timer = DetachTimer();
  }
  // The timer stops first, with no lock held: no tick can then write to the
  // seat, or find it again, after it was silenced and closed here.
  if (timer != 0) services_.timers->Kill(timer);
  std::lock_guard device(deviceMutex_);
  seat_.SilenceDevice();
  seat_.CloseDevice();
}

}  // namespace tremmox::engine
