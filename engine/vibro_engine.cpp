/*
 * Builds the engine's system services and implements the engine's construction, teardown and small
 * lookups. A non-empty trace variable installs a logger that writes to stderr. Sharing is set up
 * unless the sharing variable is exactly "off". The destructor waits for closings, kills the
 * timer, then silences and closes the seat under the device lock.
 */
#include "engine/vibro_engine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/seatshare/seat_share.h"
#include "platform/system/system_info.h"

namespace tremmox::engine {

EngineServices SystemServices() {
  EngineServices services;
  services.clock = std::make_unique<SystemEngineClock>();
  services.timers = std::make_unique<SystemTimerService>();
  services.hid = device::HidApi::Bind();
  const char* trace = std::getenv("TREMMOX_ENGINE_TRACE");
  if (trace != nullptr && *trace != '\0') {
    services.log = [](std::string_view line) {
      // The view is printed with its explicit size, since a string_view need not end in a
      // terminator.
      std::fprintf(stderr, "tmApi engine: %.*s\n", static_cast<int>(line.size()), line.data());
    };
  }
  services.processId = platform::CurrentProcessId();
  const char* sharing = std::getenv("TREMMOX_SEATSHARE");
  if (sharing == nullptr || std::string_view(sharing) != "off") {
    services.sharing = SeatSharing{platform::SeatShareFolder(), &platform::MonotonicMs};
  }
  return services;
}

// Each lock is named from its format and this process's identifier. The initialisers read the
// member services_, already set because it is declared first.
VibroEngine::VibroEngine(EngineServices services)
    : services_(std::move(services)),
      reentranceMutex_(kReentranceMutexFormat, services_.processId),
      effectsMutex_(kEffectsMutexFormat, services_.processId),
      deviceMutex_(kDeviceMutexFormat, services_.processId),
      seat_(services_.hid, services_.log) {}

// The loop waits one second at a time, with no upper bound, until every closing has ended.
VibroEngine::~VibroEngine() {
  // A closing still at the seat uses the engine: it must end first.
  while (!WaitForClosing(1000)) {
  }
  // Nothing else runs any more but a tick, which the kill waits for.
  if (const uint32_t id = timerId_.exchange(0); id != 0) services_.timers->Kill(id);
  // Taking a handed-over seat first means that a seat found by Open is silenced and closed too.
  std::lock_guard device(deviceMutex_);
  TakeHandoff();
  SilenceUnlessShared();
  seat_.CloseDevice();
  // The records, the seat connection and then the HID services (last, after
  // the handle is closed) go with the members.
}

uint32_t VibroEngine::DrawVibrationId() { return nextVibrationId_.Draw(); }

uint32_t VibroEngine::GetMaxNonInfiniteVibrationLength() { return kMaxFiniteTime; }

std::optional<EffectRecord> VibroEngine::StoredEffect(uint32_t effectId) {
  std::lock_guard lock(effectsMutex_);
  // The record is returned as a copy, so the caller keeps nothing that points into the store once
  // the lock is released.
  if (const EffectRecord* e = FindStored(effectId)) return *e;
  return std::nullopt;
}

size_t VibroEngine::StoredEffectCount() {
  std::lock_guard lock(effectsMutex_);
  return storedEffects_.size();
}

device::Frame VibroEngine::PreviousFrame() {
  std::lock_guard lock(deviceMutex_);
  return seat_.previousFrame();
}

// A seat handed over by Open but not yet taken by the tick counts as open.
bool VibroEngine::DeviceOpen() { return seat_.open() || HandoffPending(); }

uint32_t VibroEngine::OutputReportLength() { return seat_.outputReportLength(); }

EffectRecord* VibroEngine::FindStored(uint32_t effectId) {
  for (EffectRecord& e : storedEffects_) {
    if (e.id == effectId) return &e;
  }
  return nullptr;
}

void VibroEngine::MarkIfPlaying(EffectRecord& effect) {
  // Only a playing effect (repeats not 0) is marked and wakes the tick; changes to an idle effect
  // set no flag.
  if (effect.repeats != 0) {
    effect.updatePending = 1;
    NoteEffectsChanged();
  }
}

}  // namespace tremmox::engine
