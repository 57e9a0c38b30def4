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
}

void VibroEngine::Close(int32_t ownerId) {
  std::lock_guard lock(effectsMutex_);
  RemoveOwnerEffects(ownerId);
}

}  // namespace tremmox::engine
