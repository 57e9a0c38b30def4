// The timer rests while the engine has nothing to do, and every call that
// can start playback wakes it: an idle process does not wake every tick, and
// playback after idling starts at the next tick. Time is driven; the timers
// record what the ticks asked (ManualTimerService::resting()).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/activation/tests/scoped_environment.h"

namespace tremmox::engine {
namespace {

using testing::EngineTest;
using testing::FakeSeat;
using testing::Frame;
using testing::Points;
using testing::TestEngine;

class Resting : public EngineTest {
 protected:
  // Plays a 40 ms burst on zone 1 and ticks past its end and the zeros.
  uint32_t PlayBurstToTheEnd() {
    const uint32_t id = Effect(Points{{0, 40}, {150, 150}});
    EXPECT_EQ(e->StartEffect(id, 1), 0);
    for (int i = 0; i < 6; ++i) {
      e.TickAfter(14);
      if (e->PreviousFrame()[1] != 0) {
        EXPECT_FALSE(e.timers->resting()) << "rested while playing";
      }
    }
    EXPECT_EQ(e->PreviousFrame(), Frame{});
    return id;
  }
};

TEST_F(Resting, AnIdleEngineRestsOnceItsZerosAreSentAndAStartWakesItForTheNextTick) {
  EXPECT_FALSE(e.timers->resting());
  PlayBurstToTheEnd();
  EXPECT_TRUE(e.timers->resting());
  EXPECT_EQ(e.timers->lastRestMs(), kIdleRestMs);
  NewFrames();

  const uint32_t id = Effect(Points{{0, 1000}, {90, 90}});
  EXPECT_TRUE(e.timers->resting()) << "a new effect that does not play needs no tick";
  EXPECT_EQ(e->StartEffect(id, 1), 0);
  EXPECT_FALSE(e.timers->resting());
  EXPECT_EQ(e.timers->wakes(), 1);
  // The tick that the wake runs at once sends the first frame.
  e.TickAfter(3);
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], 90);
  EXPECT_FALSE(e.timers->resting());
}

// Each call that changes what plays wakes a resting timer, once.
TEST_F(Resting, EveryCallThatChangesWhatPlaysWakesTheTimer) {
  const struct {
    const char* name;
    std::function<void(VibroEngine&, uint32_t)> call;
  } cases[] = {
      {"start", [](VibroEngine& v, uint32_t id) { v.StartEffect(id, 1); }},
      {"stop", [](VibroEngine& v, uint32_t id) { v.StopEffect(id); }},
      {"pause", [](VibroEngine& v, uint32_t id) { v.PauseEffect(id); }},
      {"resume", [](VibroEngine& v, uint32_t id) { v.ResumeEffect(id); }},
      {"delete", [](VibroEngine& v, uint32_t id) { v.DeleteEffect(id); }},
      {"reset of its owner", [](VibroEngine& v, uint32_t) { v.Reset(2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t id = Effect(Points{{0, 20}, {60, 60}});
    ASSERT_EQ(e->StartEffect(id, 1), 0);
    for (int i = 0; i < 5 && !e.timers->resting(); ++i) e.TickAfter(14);
    ASSERT_TRUE(e.timers->resting());
    const int wakes = e.timers->wakes();
    c.call(*e.engine, id);
    EXPECT_FALSE(e.timers->resting());
    EXPECT_EQ(e.timers->wakes(), wakes + 1);
    c.call(*e.engine, id);  // not resting any more: no second wake
    EXPECT_EQ(e.timers->wakes(), wakes + 1);
    e->Reset(2);
    e.TickAfter(14);
  }
}

TEST_F(Resting, AnEngineWhoseSeatWentAwayDoesNotRestUntilItsZerosAreSent) {
  const uint32_t id = Effect(Points{{0, 1000}, {120, 120}});
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  e.TickAfter(14);
  fake.Unplug(seatPath);
  ASSERT_EQ(e->StopEffect(id), 0);
  for (int i = 0; i < 20; ++i) {
    e.TickAfter(14);
    EXPECT_FALSE(e.timers->resting()) << "tick " << i;
  }
  // The seat comes back: the re-find sends the zeros, then the engine rests.
  fake.Plug(FakeSeat{});
  for (int i = 0; i < 70 && !e.timers->resting(); ++i) e.TickAfter(14);
  EXPECT_TRUE(e.timers->resting());
  EXPECT_EQ(e->PreviousFrame(), Frame{});
  ASSERT_FALSE(NewFrames().empty());
}

// Shared: processes at rest leave no writer behind, so a process that starts
// playing takes the role at its own next tick and its first frame goes out
// then, with no wait for a resting writer to go stale.
TEST(RestingShared, AWriterAtRestGivesUpItsRoleAndAStartingProcessSendsAtItsNextTick) {
  const tremmox::testing::ScopedTempDir dir;  // also removed when an assertion ends the test early
  const std::string folder = dir.path().string();
  {
    testing::FakeHid fake;
    fake.Plug(FakeSeat{});
    uint64_t now = 1000;
    const SeatSharing sharing{folder, [&now] { return now; }};
    TestEngine a(&fake, sharing, 0x201);
    TestEngine b(&fake, sharing, 0x202);
    for (TestEngine* t : {&a, &b}) {
      t->clock->Set(1000);
      ASSERT_EQ((*t)->Open(), kStatusOpen);
    }
    auto tickBoth = [&] {
      now += 14;
      for (TestEngine* t : {&a, &b}) t->TickAfter(14);
    };
    const uint32_t burst = a->CreateEffect(2);
    ASSERT_NE(a.AddVibration(burst, Points{{0, 30}, {200, 200}}, 0x0200), 0u);
    ASSERT_EQ(a->StartEffect(burst, 1), 0);
    for (int i = 0; i < 8; ++i) tickBoth();
    EXPECT_TRUE(a.timers->resting());
    EXPECT_TRUE(b.timers->resting());
    EXPECT_FALSE(a->ShareWriter());
    EXPECT_FALSE(b->ShareWriter());
    ASSERT_FALSE(fake.Writes().empty());
    const Frame last = testing::Plain(fake.Writes().back());
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 1, last.begin() + 7), std::vector<uint8_t>(6, 0));
    fake.ClearWrites();

    // b starts 2 ms after a's last tick, with a resting: b's next tick sends.
    now += 2;
    const uint32_t hold = b->CreateEffect(2);
    ASSERT_NE(b.AddVibration(hold, Points{{0, 1000}, {70, 70}}, 0x0002), 0u);
    ASSERT_EQ(b->StartEffect(hold, 1), 0);
    EXPECT_FALSE(b.timers->resting());
    b.TickAfter(2);
    ASSERT_EQ(fake.Writes().size(), 1u);
    EXPECT_EQ(testing::Plain(fake.Writes().back())[2], 70);
    EXPECT_TRUE(b->ShareWriter());
    EXPECT_TRUE(a.timers->resting()) << "a resting process is not woken by another's start";
  }
}

}  // namespace
}  // namespace tremmox::engine
