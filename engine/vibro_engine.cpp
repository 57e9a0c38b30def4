#include "engine/vibro_engine.h"

#include <mutex>
#include <utility>

#include "platform/system/system_info.h"

namespace tremmox::engine {

EngineServices SystemServices() {
  EngineServices services;
  services.clock = std::make_unique<SystemEngineClock>();
  services.processId = platform::CurrentProcessId();
  return services;
}

VibroEngine::VibroEngine(EngineServices services)
    : services_(std::move(services)),
      reentranceMutex_(kReentranceMutexFormat, services_.processId),
      effectsMutex_(kEffectsMutexFormat, services_.processId) {}

VibroEngine::~VibroEngine() = default;

uint32_t VibroEngine::DrawVibrationId() { return nextVibrationId_.Draw(); }

uint32_t VibroEngine::GetMaxNonInfiniteVibrationLength() { return kMaxFiniteTime; }

std::optional<EffectRecord> VibroEngine::StoredEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  if (const EffectRecord* e = FindStored(effectId)) return *e;
  return std::nullopt;
}

size_t VibroEngine::StoredEffectCount() {
  std::lock_guard lock(effectsMutex_);
  return storedEffects_.size();
}

EffectRecord* VibroEngine::FindStored(uint32_t effectId) {
  for (EffectRecord& e : storedEffects_) {
    if (e.id == effectId) return &e;
  }
  return nullptr;
}

void VibroEngine::MarkIfPlaying(EffectRecord& effect) {
  if (effect.repeats != 0) {
    effect.updatePending = 1;
    effectsChanged_.store(true, std::memory_order_relaxed);
  }
}

}  // namespace tremmox::engine
