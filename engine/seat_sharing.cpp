// One seat, several processes: the engine's side of platform/seatshare.
//
// Every engine that has the seat open holds a slot in the seat's segment and
// publishes its zone levels there at each tick (gains applied). The one
// whose turn it is to write mixes in the levels of the others, by the same
// rule as inside one process (the largest amplitude of each zone), and sends
// the frame as a lone process would; the others send nothing. Alone in the
// segment, an engine sends exactly the frames it sent without one.
#include <algorithm>
#include <string>

#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

// Zone bytes a frame of this report length carries (bytes 1 to 6 at most).
uint32_t ZoneBytes(uint32_t frameBytes) {
  return frameBytes <= 1 ? 0 : std::min<uint32_t>(frameBytes - 1, platform::kShareZones);
}

}  // namespace

void VibroEngine::FollowSeat() {
  if (!services_.sharing || !seat_.open()) return;
  const uint32_t finds = seat_.finds();
  if (share_ != nullptr && finds == followedFinds_) return;
  followedFinds_ = finds;
  // The seat is known by its path and serial number: two seats never meet
  // in one segment, even with equal serial numbers. A seat plugged again
  // gets a new path: every process moves to the new segment at its next
  // write, which fails on the old handle and finds the seat again.
  const std::string key = seat_.devicePath() + "|" + services_.hid.serialCache();
  if (share_ != nullptr && share_->key() == key) return;
  const uint64_t now = services_.sharing->nowMs();
  if (share_ != nullptr) share_->Leave(now);
  share_.reset();
  shareWriter_ = false;
  std::string why;
  share_ = platform::SeatShare::Attach(services_.sharing->folder, key, services_.processId, now,
                                       &why);
  if (share_ == nullptr && services_.log) {
    services_.log("seat not shared with other processes: " + why);
  }
}

bool VibroEngine::ShareAndWrite(bool ownPlaying) {
  device::Frame& frame = seat_.currentFrame();
  const uint32_t zones = ZoneBytes(seat_.frameBytes());
  platform::ZoneLevels levels{};
  if (ownPlaying) std::copy_n(frame.begin() + 1, zones, levels.begin());

  const uint64_t now = services_.sharing->nowMs();
  const platform::ZoneLevels silent{};
  shareWriter_ = share_->Publish(levels, now) == platform::SeatShare::Role::kWriter;
  // A publisher has nothing to send; it may rest once its own levels and
  // what the seat got last are zeros (else it stays ready to take over from
  // a writer that dies while the seat plays).
  if (!shareWriter_) {
    const bool atRest = !ownPlaying && share_->LastSent() == silent;
    if (atRest) share_->Rest();
    return atRest;
  }
  if (share_->becameWriter()) {
    // The seat holds what the last writer sent, which may not be what this
    // engine sent when it last wrote: start from that, and send at once.
    // (When it is the same, as for a process alone that gave the role up
    // while at rest, the frames go on as if it had kept it.)
    const platform::ZoneLevels sent = share_->LastSent();
    device::Frame& known = seat_.knownSeatFrame();
    if (!std::equal(sent.begin(), sent.begin() + zones, known.begin() + 1)) {
      std::copy_n(sent.begin(), zones, known.begin() + 1);
      resendPending_ = true;
    }
  }
  const bool others = share_->MixOthers(levels, now);

  if (!ownPlaying && !others && seat_.PreviousFrameNonZero()) {
    seat_.WriteZeroFrame();  // as a lone engine does once nothing plays
  } else {
    // The mix, also when nothing plays here: the frame then still holds what
    // this engine computed when it last played (as a publisher it never
    // sent it), which must not reach the seat now.
    std::copy_n(levels.begin(), zones, frame.begin() + 1);
    if (FrameChanged()) seat_.WriteFrame();
  }
  platform::ZoneLevels accepted{};
  std::copy_n(seat_.previousFrame().begin() + 1, zones, accepted.begin());
  share_->RecordSent(accepted);
  const bool atRest = !ownPlaying && levels == silent && accepted == silent && !resendPending_;
  if (atRest) {
    share_->Rest();
    shareWriter_ = false;
  }
  return atRest;
}

void VibroEngine::SilenceUnlessShared() {
  if (share_ != nullptr) {
    const bool others = share_->Leave(services_.sharing->nowMs());
    if (!others) {
      // The last one out: the seat holds what the writers sent last, which
      // may not be what this engine sent, so silence it whatever this
      // engine's own frames say.
      const platform::ZoneLevels sent = share_->LastSent();
      device::Frame& known = seat_.knownSeatFrame();
      const uint32_t zones = ZoneBytes(seat_.frameBytes());
      for (uint32_t z = 0; z < zones; ++z) known[1 + z] = std::max(known[1 + z], sent[z]);
      seat_.SilenceDevice();
      if (!seat_.PreviousFrameNonZero()) share_->RecordSent({});
    }
    share_.reset();
    shareWriter_ = false;
    return;
  }
  seat_.SilenceDevice();
}

std::string VibroEngine::SharePath() {
  std::lock_guard device(deviceMutex_);
  return share_ != nullptr ? share_->path() : "";
}

std::string VibroEngine::ShareKey() {
  std::lock_guard device(deviceMutex_);
  return share_ != nullptr ? share_->key() : "";
}

bool VibroEngine::ShareWriter() {
  std::lock_guard device(deviceMutex_);
  return share_ != nullptr && shareWriter_;
}

}  // namespace tremmox::engine
