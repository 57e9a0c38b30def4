// What the tick sends to the seat: changed frames with their one resend, the
// zero frames after the last copy, a short report, failed writes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/playback.h"
#include "engine/tests/engine_fixture.h"

namespace tremmox::engine {
namespace {

using testing::EngineTest;
using testing::FakeSeat;
using testing::Frame;
using testing::Points;

using Tick = EngineTest;

TEST_F(Tick, AChangedFrameIsSentThenOnceMoreThenNothing) {
  const uint32_t id = Effect(Points{{0, kInfinite}, {100, 100}});
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();
  std::vector<Frame> frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], 100);
  EXPECT_EQ(frames[0][0], 0);
  e.TickAfter(14);
  frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);  // the resend, with fresh filler
  EXPECT_EQ(frames[0][1], 100);
  TickUntil(2000);
  EXPECT_TRUE(NewFrames().empty());  // filler alone never makes a frame new
}

TEST_F(Tick, ZeroFramesFollowTheLastRetiredCopy) {
  const uint32_t id = Effect(Points{{0, 50}, {200, 200}});
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  e.Tick();  // the copy starts at 1000
  TickUntil(1042);
  NewFrames();
  e.TickAfter(14);  // 1056: the vibration has ended, the copy retires
  ASSERT_FALSE(Copy(id));
  std::vector<Frame> frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], 0);
  EXPECT_TRUE(frames[0][7] != 0 || frames[0][8] != 0);  // filler from the computation

  // The filler reached the seat, so the next tick sends an all-zero frame,
  // and since the frame before had changed, the tick after sends it again.
  e.TickAfter(14);
  e.TickAfter(14);
  frames = NewFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], Frame{});
  EXPECT_EQ(frames[1], Frame{});
  TickUntil(2000);
  EXPECT_TRUE(NewFrames().empty());
  EXPECT_EQ(e->PreviousFrame(), Frame{});
}

TEST_F(Tick, AFrameNotTakenIsOfferedAgainAtTheNextTick) {
  const uint32_t id = Effect(Points{{0, kInfinite}, {90, 90}});
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  fake.FailWrites(2);  // the write and its retry
  e.Tick();
  EXPECT_TRUE(NewFrames().empty());
  EXPECT_EQ(e->PreviousFrame(), Frame{});
  e.TickAfter(14);
  const std::vector<Frame> frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], 90);
  EXPECT_EQ(e->PreviousFrame()[1], 90);
  EXPECT_TRUE(e->DeviceOpen());
}

TEST_F(Tick, GainsScaleTheZoneBytes) {
  const uint32_t id = Effect(Points{{0, kInfinite}, {255, 255}}, 2, 0x0E0E);
  ASSERT_TRUE(e->SetEffectGain(id, 50));
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();
  EXPECT_EQ(NewFrames().back(), (Frame{0, 127, 127, 127, 127, 127, 127,
                                       e->PreviousFrame()[7], e->PreviousFrame()[8]}));
  e->SetGain(50);
  e.TickAfter(14);
  EXPECT_EQ(NewFrames().back()[3], 63);
  e->SetGain(0);
  e.TickAfter(14);
  const Frame last = NewFrames().back();
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(last[i], 0) << i;
}

TEST_F(Tick, NothingIsComputedBeforeATickRuns) {
  const uint32_t id = Effect(Points{{0, kInfinite}, {255, 255}});
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  EXPECT_FALSE(Copy(id));
  EXPECT_TRUE(NewFrames().empty());
  e.timers->Fire();  // as the timer would
  EXPECT_TRUE(Copy(id));
  EXPECT_EQ(NewFrames().size(), 1u);
  // A tick of a timer that is not the running one does nothing.
  e->Tick(e->timerId() + 1);
  e.clock->Advance(14);
  e->Tick(e->timerId() + 1);
  EXPECT_TRUE(NewFrames().empty());
}

class ShortReport : public EngineTest {
 protected:
  void SetUp() override {
    FakeSeat five;
    five.outputReportLength = 5;
    seatPath = fake.Plug(five);
    e.clock->Set(1000);
    ASSERT_EQ(e->Open(), kStatusOpen);
  }
};

TEST_F(ShortReport, ZonesBeyondTheReportLeaveThePlayingCopyOnly) {
  EXPECT_EQ(UnsupportedZones(5), 0x808u);
  EXPECT_EQ(UnsupportedZones(7), 0u);
  EXPECT_EQ(UnsupportedZones(1), 0xE0Eu);

  const uint32_t id = e->CreateEffect(2);
  const Points hold{{0, kInfinite}, {100, 100}};
  const uint32_t zone6 = e.AddVibration(id, hold, 0x008);
  const uint32_t zones1and6 = e.AddVibration(id, hold, 0x208);
  const uint32_t zone5and6 = e.AddVibration(id, hold, 0x808);
  ASSERT_EQ(e->StartEffect(id, kInfinite), 0);
  e.Tick();

  const auto copy = Copy(id);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->vibrations.size(), 1u);
  EXPECT_EQ(copy->vibrations[0].id, zones1and6);
  uint32_t count = 0, ids[3] = {};
  ASSERT_TRUE(e->GetEffectVibrations(id, &count, ids));  // the store keeps all
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[0], zone6);
  EXPECT_EQ(ids[2], zone5and6);

  const auto writes = fake.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].report.size(), 5u);
  const Frame sent = e->PreviousFrame();
  EXPECT_EQ(sent, (Frame{0, 100, 0, 0, 0, 0, 0, 0, 0}));  // bytes 5..8 never computed
}

}  // namespace
}  // namespace tremmox::engine
