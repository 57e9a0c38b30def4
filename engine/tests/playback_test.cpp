// Playback through the engine's tick with a driven clock: cycles, repeats,
// pauses, and how marks made between ticks are taken over.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/tests/engine_fixture.h"

namespace tremmox::engine {
namespace {

using testing::EngineTest;
using testing::Frame;
using testing::Points;

const Points kHalfSecond{{0, 500}, {0, 200}};         // ends at 500 ms
const Points kRamp{{0, 1000}, {0, 255}};              // 0 -> 255 over a second
const Points kHold{{0, kInfinite}, {100, 100}};       // 100 for ever

class Playback : public EngineTest {
 protected:
  // Ticks every 14 ms while the effect has a playing copy, collecting the
  // cycle starts; returns the clock reading of the tick that retired it.
  int32_t PlayOut(uint32_t id, std::set<int32_t>& cycleStarts, int32_t limit = 20000) {
    while (e.clock->NowMs() < limit) {
      e.TickAfter(14);
      const auto copy = Copy(id);
      if (!copy) return e.clock->NowMs();
      cycleStarts.insert(copy->clkStart);
    }
    return -1;
  }
};

TEST_F(Playback, RepeatsPlayCyclesOneLengthApartThenRetire) {
  struct Case {
    uint32_t repeats;
    std::set<int32_t> starts;
    int32_t retiredAt;  // the first tick at or after the last cycle's end
  };
  const Case cases[] = {{1, {1000}, 1504}, {3, {1000, 1500, 2000}, 2512}};
  for (const Case& c : cases) {
    e.clock->Set(986);
    const uint32_t id = Effect(kHalfSecond);
    ASSERT_EQ(e->StartEffect(id, c.repeats), 0);
    e.TickAfter(14);  // the copy starts at this tick's clock, 1000
    std::set<int32_t> starts{Copy(id)->clkStart};
    EXPECT_EQ(PlayOut(id, starts), c.retiredAt) << c.repeats;
    EXPECT_EQ(starts, c.starts) << c.repeats;
    EXPECT_EQ(e->StoredEffect(id)->repeats, 0u);  // reads as not playing
    EXPECT_EQ(e->StoredEffect(id)->updatePending, 0);
    e->DeleteEffect(id);
    e.Tick();
  }
}

TEST_F(Playback, ASecondStartKeepsThePositionAndReplacesTheCount) {
  const uint32_t id = Effect(kHalfSecond);
  ASSERT_EQ(e->StartEffect(id, 5), 0);
  e.Tick();
  TickUntil(1700);  // in the second cycle
  ASSERT_EQ(Copy(id)->clkStart, 1500);
  ASSERT_EQ(Copy(id)->repeats, 4u);

  ASSERT_EQ(e->StartEffect(id, 2), 0);
  e.TickAfter(14);
  EXPECT_EQ(Copy(id)->clkStart, 1500);
  EXPECT_EQ(Copy(id)->repeats, 2u);
  std::set<int32_t> starts;
  EXPECT_EQ(PlayOut(id, starts), 2512);  // this cycle and one more
  EXPECT_EQ(starts, (std::set<int32_t>{1500, 2000}));
}

TEST_F(Playback, AChangeInTheLastCycleStartsTheCountdownAgain) {
  const uint32_t id = Effect(kHalfSecond);
  ASSERT_EQ(e->StartEffect(id, 3), 0);
  e.Tick();
  TickUntil(2200);  // third and last cycle
  ASSERT_EQ(Copy(id)->clkStart, 2000);
  ASSERT_EQ(Copy(id)->repeats, 1u);

  ASSERT_TRUE(e->SetEffectGain(id, 50));
  std::set<int32_t> starts;
  EXPECT_EQ(PlayOut(id, starts), 3506);
  EXPECT_EQ(starts, (std::set<int32_t>{2000, 2500, 3000}));
}

TEST_F(Playback, PauseAndResumeContinueWhereTheEffectStopped) {
  const uint32_t id = Effect(kRamp);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();
  e.clock->Set(1300);
  e.Tick();
  ASSERT_EQ(NewFrames().back()[1], 76);  // 300 ms into the ramp

  ASSERT_EQ(e->PauseEffect(id), 0);
  e.Tick();
  EXPECT_EQ(Copy(id)->pauseClock, 1300);
  EXPECT_EQ(NewFrames().back()[1], 0);  // a paused effect gives nothing
  TickUntil(3300);
  EXPECT_EQ(Copy(id)->clkStart, 1000);

  e.clock->Set(3300);
  ASSERT_EQ(e->ResumeEffect(id), 0);
  e.Tick();
  EXPECT_EQ(Copy(id)->clkStart, 3000);  // moved on by the 2 s spent paused
  EXPECT_EQ(NewFrames().back()[1], 76);
}

TEST_F(Playback, AnEffectStartedPausedPlaysFromItsBeginningOnResume) {
  const uint32_t id = Effect(Points{{0, 1000}, {100, 200}});
  ASSERT_EQ(e->PauseEffect(id), 0);  // stopped: only the flag is set
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  e.Tick();
  ASSERT_TRUE(Copy(id));
  EXPECT_EQ(Copy(id)->paused, 1);
  EXPECT_EQ(Copy(id)->pauseClock, 1000);
  TickUntil(1500);
  EXPECT_TRUE(NewFrames().empty());  // nothing played while paused

  e.clock->Set(1500);
  ASSERT_EQ(e->ResumeEffect(id), 0);
  e.Tick();
  EXPECT_EQ(Copy(id)->clkStart, 1500);
  EXPECT_EQ(NewFrames().back()[1], 100);  // the first point's amplitude
}

TEST_F(Playback, AStopAndAStartBetweenTwoTicksActAsOneUpdate) {
  const uint32_t id = Effect(kRamp);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  ASSERT_EQ(e->PauseEffect(id), 0);
  e.Tick();
  TickUntil(1200);

  ASSERT_EQ(e->StopEffect(id), 0);
  ASSERT_EQ(e->StartEffect(id, 2), 0);
  e.TickAfter(14);
  const auto copy = Copy(id);
  ASSERT_TRUE(copy);                   // not removed and made again...
  EXPECT_EQ(copy->clkStart, 1210);     // ...but taken over: the pause ended
  EXPECT_EQ(copy->paused, 0);          // the stop's clearing of the pause stands
  EXPECT_EQ(copy->repeats, 2u);
}

TEST_F(Playback, AnEffectWithoutVibrationsEndsACycleEveryTick) {
  const uint32_t counted = e->CreateEffect(2);
  ASSERT_EQ(e->StartEffect(counted, 3), 0);
  e.Tick();
  e.TickAfter(14);
  EXPECT_TRUE(Copy(counted));
  e.TickAfter(14);
  EXPECT_FALSE(Copy(counted));  // retired at the third tick
  EXPECT_EQ(e->StoredEffect(counted)->repeats, 0u);

  const uint32_t endless = e->CreateEffect(2);
  ASSERT_EQ(e->StartEffect(endless, kInfinite), 0);
  TickUntil(3000);
  ASSERT_TRUE(Copy(endless));
  EXPECT_EQ(Copy(endless)->clkStart, 1042);  // restarted with length 0
  EXPECT_TRUE(NewFrames().empty());  // its frames are all zero: nothing new
}

TEST_F(Playback, StoppingOrDeletingTheOnlyPlayingEffectSendsZeros) {
  for (const bool del : {false, true}) {
    const uint32_t id = Effect(kHold);
    ASSERT_EQ(e->StartEffect(id, 1), 0);
    e.TickAfter(14);
    ASSERT_EQ(NewFrames().back()[1], 100);
    del ? (void)e->DeleteEffect(id) : (void)e->StopEffect(id);
    e.TickAfter(14);
    EXPECT_FALSE(Copy(id));
    const auto frames = NewFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), Frame{});
    TickUntil(e.clock->NowMs() + 100);
    if (!del) e->DeleteEffect(id);
    NewFrames();
  }
}

TEST_F(Playback, ACloneOfAPlayingEffectWaitsForAMark) {
  const uint32_t id = Effect(kHold);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();
  uint32_t clone = 0;
  ASSERT_TRUE(e->CloneEffect(id, &clone));
  e.TickAfter(14);
  EXPECT_FALSE(Copy(clone));  // repeats copied, nothing pending
  ASSERT_TRUE(e->SetEffectGain(clone, 10));  // a change marks it
  e.TickAfter(14);
  ASSERT_TRUE(Copy(clone));
  EXPECT_EQ(Copy(clone)->clkStart, 1028);
}

TEST_F(Playback, ALoadIntoAPlayingEffectEndsItsCopy) {
  const uint32_t id = Effect(kHold);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();
  EffectRecord loaded;  // as the loader builds it: repeats 0
  ASSERT_TRUE(e->ReplaceEffect(id, loaded));
  e.TickAfter(14);
  EXPECT_FALSE(Copy(id));
}

// Marks that meet the tick at its worst moments. A mark taken after the
// synchronisation is carried to the next one, and none is lost on the way.
TEST_F(Playback, AStopFollowedByALoadBeforeTheTickStillEndsTheCopy) {
  const uint32_t id = Effect(kHold);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.TickAfter(14);
  ASSERT_EQ(NewFrames().back()[1], 100);

  ASSERT_EQ(e->StopEffect(id), 0);
  ASSERT_TRUE(e->ReplaceEffect(id, EffectRecord{}));  // the loader's new content
  e.TickAfter(14);
  EXPECT_FALSE(Copy(id));
  const auto frames = NewFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), Frame{});  // the seat is silenced
}

TEST_F(Playback, AStartDuringTheRetirementOfTheLastCyclePlaysTheEffectAgain) {
  const uint32_t id = Effect(kHalfSecond);
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  e.Tick();
  TickUntil(1500);
  ASSERT_TRUE(Copy(id));

  // The next tick ends the only cycle. Its frame computation comes after the
  // synchronisation and before the retirement: the host starts it there.
  int startAnswer = -1;
  e.clock->OnNextRead([&] { startAnswer = e->StartEffect(id, 1); });
  e.TickAfter(14);
  ASSERT_EQ(startAnswer, 0);
  EXPECT_EQ(e->StoredEffect(id)->repeats, 1u);  // the start stands

  e.TickAfter(14);
  const auto copy = Copy(id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->clkStart, 1518);  // a new copy from its beginning
  EXPECT_EQ(copy->repeats, 1u);
}

}  // namespace
}  // namespace tremmox::engine
