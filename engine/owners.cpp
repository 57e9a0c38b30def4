// Withdrawing one interface object's effects: Close and Reset, and the
// closing of the seat once no object holds an effect.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/vibro_engine.h"

namespace tremmox::engine {

void VibroEngine::RemoveOwnerEffects(int32_t ownerId) {
  const auto gone = std::remove_if(storedEffects_.begin(), storedEffects_.end(),
                                   [&](const EffectRecord& e) { return e.ownerId == ownerId; });
  if (gone == storedEffects_.end()) return;
  storedEffects_.erase(gone, storedEffects_.end());
  NoteEffectsChanged();
}

void VibroEngine::Reset(int32_t ownerId) {
  {
    std::lock_guard lock(effectsMutex_);
    RemoveOwnerEffects(ownerId);
    if (!storedEffects_.empty()) return;
  }
  // Silenced here unless another thread is at the seat: then that thread is
  // the tick (which sends zeros at its next run, nothing being left to play)
  // or another silencing, and this call does not wait for its I/O.
  // With the seat shared, the tick publishes the silence of this process
  // instead: the seat may still play for the others.
  std::unique_lock device(deviceMutex_, std::try_to_lock);
  if (device.owns_lock() && share_ == nullptr) seat_.SilenceDevice();
}

void VibroEngine::Close(int32_t ownerId) {
  uint32_t timer = 0;
  {
    std::lock_guard lock(effectsMutex_);
    RemoveOwnerEffects(ownerId);
    if (!storedEffects_.empty()) return;  // others still hold effects
    timer = DetachTimer();
  }
  StartClosing(timer);
  WaitForClosing(kCloseWaitMs);
}

void VibroEngine::StartClosing(uint32_t timer) {
  {
    std::lock_guard lock(closingMutex_);
    ++closingsRunning_;
  }
  try {
    std::thread closer([this, timer] { CloseSeat(timer); });
    std::lock_guard lock(closingMutex_);
    closers_.push_back(std::move(closer));
  } catch (const std::system_error&) {
    CloseSeat(timer);  // no thread to be had: close here, however long it takes
  }
}

void VibroEngine::CloseSeat(uint32_t timer) {
  // The timer stops first: no tick can then write to the seat, or find it
  // again, after it was silenced and closed here.
  if (timer != 0) services_.timers->Kill(timer);
  {
    std::lock_guard device(deviceMutex_);
    TakeHandoff();
    SilenceUnlessShared();
    seat_.CloseDevice();
  }
  std::lock_guard lock(closingMutex_);
  --closingsRunning_;
  closingDone_.notify_all();
}

bool VibroEngine::WaitForClosing(uint32_t timeoutMs) {
  std::vector<std::thread> finished;
  {
    std::unique_lock lock(closingMutex_);
    if (!closingDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return closingsRunning_ == 0; })) {
      return false;
    }
    finished.swap(closers_);
  }
  // Each has done its work and is only returning: joined at once, so that no
  // thread runs the library's code after the engine (or the library) goes.
  for (std::thread& t : finished) t.join();
  return true;
}

bool VibroEngine::ShutDown(uint32_t timeoutMs) {
  uint32_t timer;
  {
    std::lock_guard lock(effectsMutex_);
    timer = DetachTimer();
  }
  StartClosing(timer);
  return WaitForClosing(timeoutMs);
}

}  // namespace tremmox::engine
