// The tick: one run of playback on the timer thread, every 14 ms.
#include <mutex>

#include "engine/playback.h"
#include "engine/vibro_engine.h"

namespace tremmox::engine {

void VibroEngine::Tick(uint32_t timerId) {
  {
    // The timer's identifier is tested under the same lock that marks the
    // tick busy: a tick of a timer taken out by Close either began before
    // (and a tick of the next timer is dropped until it ends) or does
    // nothing. So no stale tick can take over a change, or clear the rest
    // flag, behind the back of a new timer that rests.
    std::lock_guard lock(reentranceMutex_);
    if (timerId != timerId_.load()) return;
    if (tickBusy_) return;  // an overlapping tick is dropped
    tickBusy_ = true;
  }
  resting_.store(false);

  if (effectsChanged_.load()) {
    std::lock_guard lock(effectsMutex_);
    SyncPlayingEffects();
    effectsChanged_.store(false, std::memory_order_relaxed);
  }

  bool zeroSent = false;
  bool shared = false;
  bool atRest = false;  // nothing to do until a host call starts something
  bool computed = false;  // this engine has a frame of its own this tick
  {
    std::lock_guard device(deviceMutex_);
    TakeHandoff();
    FollowSeat();
    shared = share_ != nullptr;
    if (!shared && playingEffects_.empty() && seat_.PreviousFrameNonZero()) {
      seat_.WriteZeroFrame();
      zeroSent = true;
    } else if (!playingEffects_.empty()) {
      ComputeFrame();
      computed = true;
    }
  }
  if (!zeroSent) {
    const bool restarted = AdvanceCycles();
    std::lock_guard device(deviceMutex_);
    if (restarted) ComputeFrame();
    if (shared) {
      atRest = ShareAndWrite(computed) && playingEffects_.empty();
    } else {
      if (FrameChanged()) seat_.WriteFrame();
      atRest = playingEffects_.empty() && !seat_.PreviousFrameNonZero() && !resendPending_;
    }
  }
  // A seat that failed a write keeps its last frame as unsent (non-zero), so
  // a process that must find its seat again never rests.
  if (atRest) RestIfStillIdle();

  std::lock_guard lock(reentranceMutex_);
  tickBusy_ = false;
}

void VibroEngine::RestIfStillIdle() {
  resting_.store(true);
  if (effectsChanged_.load() || HandoffPending()) {
    resting_.store(false);  // a change came in: the next tick is due as usual
    return;
  }
  services_.timers->Rest(kIdleRestMs);
}

void VibroEngine::WakeIfResting() {
  if (resting_.exchange(false)) services_.timers->Wake(timerId_.load());
}

void VibroEngine::NoteEffectsChanged() {
  effectsChanged_.store(true);
  WakeIfResting();
}

void VibroEngine::SyncPlayingEffects() {
  // The report length is published by every search without the device lock,
  // which this step must not wait for: it holds effectsMutex.
  engine::SyncPlayingEffects(storedEffects_, playingEffects_, services_.clock->NowMs(),
                             seat_.outputReportLength(), syncScratch_);
}

bool VibroEngine::AdvanceCycles() {
  return engine::AdvanceCycles(playingEffects_, [this](uint32_t id) {
    std::lock_guard lock(effectsMutex_);
    // A start marked since this tick's synchronisation returned S_OK to its
    // host: it stands, and the next synchronisation makes a new copy.
    EffectRecord* stored = FindStored(id);
    if (stored != nullptr && !stored->startPending) stored->repeats = 0;
  });
}

void VibroEngine::ComputeFrame() {
  const uint32_t gain = globalGain_.load(std::memory_order_relaxed);
  const int32_t now = services_.clock->NowMs();
  engine::ComputeFrame(playingEffects_, now, gain, seat_.currentFrame(), seat_.frameBytes(),
                       filler_);
}

bool VibroEngine::FrameChanged() {
  return engine::FrameChanged(seat_.currentFrame(), seat_.previousFrame(),
                              seat_.outputReportLength(), resendPending_);
}

}  // namespace tremmox::engine
