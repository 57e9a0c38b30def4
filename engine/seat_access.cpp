// Open, GetStatus and GetSerialNumber: the seat as host programs ask for it.
// Each waits for its own search of the seat and never for another thread's
// device I/O: searches run with no lock held, and a seat that Open found is
// handed to the connection at once when the device lock is free, or else
// left for the tick to take at its next device section.
#include <mutex>

#include "engine/vibro_engine.h"

namespace tremmox::engine {

int32_t VibroEngine::Open() {
  {
    std::lock_guard effects(effectsMutex_);
    if (timerId_.load() == 0) {
      const uint32_t id =
          services_.timers->Start(kTickPeriodMs, [this](uint32_t timer) { Tick(timer); });
      if (id == 0) return kStatusTimerFailed;
      timerId_.store(id);
    }
  }
  if (DeviceOpen()) return kStatusOpen;

  TmHidDevice* found = seat_.Find();  // no lock held: this call's own I/O
  if (!device::ReportLengthUsable(seat_.outputReportLength())) {
    services_.hid.Close(found);
    // The seat's report is too long (or too short to carry a zone): stop the timer, with no lock held, since
    // the kill waits for a tick that may be waiting for one.
    uint32_t id;
    {
      std::lock_guard effects(effectsMutex_);
      id = DetachTimer();
    }
    if (id != 0) services_.timers->Kill(id);
    return kStatusReportTooLong;
  }
  if (found == TMHID_INVALID_HANDLE) return kStatusNoDevice;

  std::unique_lock device(deviceMutex_, std::try_to_lock);
  if (device.owns_lock()) {
    AdoptUnlessOpen(found);
  } else {
    HandOff(found);  // the tick is writing: it takes the seat next
  }
  return kStatusOpen;
}

int32_t VibroEngine::GetStatus(std::string* accessProblem) {
  // A second handle, closed at once; the search publishes what it found.
  TmHidDevice* second = seat_.Find();
  const bool found = second != TMHID_INVALID_HANDLE;
  services_.hid.Close(second);
  if (accessProblem != nullptr) *accessProblem = found ? "" : services_.hid.accessProblem();
  if (!device::ReportLengthUsable(seat_.outputReportLength())) return kStatusReportTooLong;
  if (!found) return kStatusNoDevice;
  std::lock_guard lock(effectsMutex_);
  return storedEffects_.empty() ? kStatusNoEffects : kStatusOpen;
}

bool VibroEngine::GetSerialNumber(char* dest, uint32_t capacity) {
  if (capacity < kMinSerialBufferSize) return false;
  return services_.hid.CopySerialNumber(dest, capacity);
}

bool VibroEngine::HandoffPending() const { return handoff_.load() != TMHID_INVALID_HANDLE; }

void VibroEngine::HandOff(TmHidDevice* found) {
  TmHidDevice* none = TMHID_INVALID_HANDLE;
  // A seat already waiting to be taken stays; this one is surplus.
  if (!handoff_.compare_exchange_strong(none, found)) {
    services_.hid.Close(found);
  } else {
    WakeIfResting();
  }
}

void VibroEngine::TakeHandoff() {
  TmHidDevice* found = handoff_.exchange(TMHID_INVALID_HANDLE);
  if (found != TMHID_INVALID_HANDLE) AdoptUnlessOpen(found);
}

void VibroEngine::AdoptUnlessOpen(TmHidDevice* found) {
  if (seat_.open()) {
    services_.hid.Close(found);  // a write's recovery got there first
  } else {
    seat_.Adopt(found);
  }
}

}  // namespace tremmox::engine
