// Open, GetStatus and GetSerialNumber: the seat as host programs ask for it.
#include <mutex>

#include "engine/vibro_engine.h"

namespace tremmox::engine {

int32_t VibroEngine::Open() {
  std::unique_lock effects(effectsMutex_);
  if (timerId_.load() == 0) {
    const uint32_t id =
        services_.timers->Start(kTickPeriodMs, [this](uint32_t timer) { Tick(timer); });
    if (id == 0) return kStatusTimerFailed;
    timerId_.store(id);
  }
  {
    std::lock_guard device(deviceMutex_);
    if (seat_.deviceHandle() != TMHID_INVALID_HANDLE) return kStatusOpen;
    TmHidDevice* found = seat_.Find();
    if (seat_.outputReportLength() <= device::kMaxOutputReportLength) {
      if (found == TMHID_INVALID_HANDLE) return kStatusNoDevice;
      seat_.Adopt(found);
      return kStatusOpen;
    }
    services_.hid.Close(found);
  }
  // The seat's report is too long: stop the timer, with no lock held, since
  // the kill waits for a tick that may be waiting for one.
  const uint32_t id = DetachTimer();
  effects.unlock();
  if (id != 0) services_.timers->Kill(id);
  return kStatusReportTooLong;
}

int32_t VibroEngine::GetStatus(std::string* accessProblem) {
  bool found;
  uint32_t reportLength;
  {
    std::lock_guard device(deviceMutex_);
    TmHidDevice* second = seat_.Find();
    found = second != TMHID_INVALID_HANDLE;
    services_.hid.Close(second);
    reportLength = seat_.outputReportLength();
    if (accessProblem != nullptr) *accessProblem = found ? "" : services_.hid.accessProblem();
  }
  if (reportLength > device::kMaxOutputReportLength) return kStatusReportTooLong;
  if (!found) return kStatusNoDevice;
  std::lock_guard lock(effectsMutex_);
  return storedEffects_.empty() ? kStatusNoEffects : kStatusOpen;
}

bool VibroEngine::GetSerialNumber(char* dest, uint32_t capacity) {
  if (capacity < kMinSerialBufferSize) return false;
  std::lock_guard device(deviceMutex_);
  return services_.hid.CopySerialNumber(dest, capacity);
}

}  // namespace tremmox::engine
