// A seat that stops answering (the simulator's stall fault: every exchange
// with it times out) must not hold up host calls that need no device I/O,
// nor the release of the last object longer than the silencing may take.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/end_to_end/seat_fixture.h"

namespace {

using tremmox::end_to_end::SeatPlayback;
using tremmox::seatsim::Fault;
using tremmox::seatsim::FaultSetting;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class StalledSeat : public SeatPlayback {
 protected:
  // Opens the seat, plays a saw tooth (a 100 ms ramp repeated endlessly: a
  // new frame every tick), then stalls the seat. The ramp is not a looped
  // vibration: an effect whose only vibration is looped has a cycle of 0 ms
  // and plays nothing after the instant it starts.
  uint32_t PlayThenStall() {
    StartSimulator({"name=seat"});
    int32_t status = -1;
    EXPECT_EQ(tm_->tmOpen(&status), S_OK);
    EXPECT_EQ(status, 0);
    const uint32_t effect = Effect(tremmox::kZone3, {0, 100}, {10, 250});
    EXPECT_EQ(tm_->tmStartEffect(effect, INFINITE), S_OK);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Frames("seat").empty());
    EXPECT_EQ(sim_.Control()->SetFault("seat", FaultSetting{Fault::kStall, true, 0}), 0);
    return effect;
  }
};

TEST_F(StalledSeat, MarkingCallsDoNotWaitForAnotherThreadsStatusQuery) {
  const uint32_t effect = PlayThenStall();

  std::atomic<bool> stop{false};
  std::atomic<int> queries{0};
  std::thread poller([&] {
    int32_t status = -1;
    while (!stop.load()) {
      tm_->TmGetStatus(&status);
      ++queries;
    }
  });

  Clock::duration slowest{};
  int calls = 0;
  const auto until = Clock::now() + 1500ms;
  while (Clock::now() < until) {
    const auto before = Clock::now();
    EXPECT_EQ(tm_->tmSetEffectGain(effect, 50 + calls % 50), S_OK);
    slowest = std::max(slowest, Clock::now() - before);
    ++calls;
    std::this_thread::sleep_for(5ms);
  }
  stop.store(true);
  poller.join();

  EXPECT_GE(queries.load(), 1);
  EXPECT_GE(calls, 50);
  EXPECT_LT(slowest, 100ms) << "slowest tmSetEffectGain took "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()
                            << " ms";
}

TEST_F(StalledSeat, ReleasingTheLastObjectWaitsForTheSilencingOnlyBoundedly) {
  PlayThenStall();
  std::this_thread::sleep_for(50ms);  // a tick is now waiting on the seat
  const auto before = Clock::now();
  tm_->Release();
  tm_ = nullptr;
  const auto took = Clock::now() - before;
  // Long enough for a slow seat to take the write in progress and the zero
  // frame (1.2 s); a seat that answers nothing is closed on in the background.
  EXPECT_LT(took, 1600ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                         << " ms";
}

}  // namespace
