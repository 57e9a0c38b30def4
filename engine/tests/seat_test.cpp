// The seat as the engine opens, reports and closes it, on the test double.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/tests/engine_fixture.h"

namespace tremmox::engine {
namespace {

using testing::FakeHid;
using testing::FakeSeat;
using testing::Frame;
using testing::Plain;
using testing::Points;
using testing::TestEngine;

FakeSeat SeatOf(uint16_t length, uint16_t product = 0x2002) {
  FakeSeat s;
  s.outputReportLength = length;
  s.product = product;
  return s;
}

TEST(Seat, WithoutHidServicesNothingIsFoundAndTheTimerStillRuns) {
  TestEngine e;  // no module: an empty table
  EXPECT_EQ(e->Open(), kStatusNoDevice);
  EXPECT_TRUE(e.timers->running());
  EXPECT_EQ(e.timers->lastPeriodMs(), 14u);
  EXPECT_EQ(e->GetStatus(), kStatusNoDevice);
  char serial[64] = "untouched";
  EXPECT_FALSE(e->GetSerialNumber(serial, sizeof serial));
  EXPECT_STREQ(serial, "untouched");
  // Playing with no seat: frames are computed, nothing breaks.
  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, Points{{0, kInfinite}, {9, 9}});
  e->StartEffect(id, 1);
  e.Tick();
  EXPECT_EQ(e->PreviousFrame(), Frame{});
}

TEST(Seat, TheMutexesCarryTheProcessIdentifier) {
  TestEngine e;
  EXPECT_EQ(e->effectsMutex().name(), "Tremmox Effects Mutex for process 1A2C");
}

TEST(Seat, OpenFindsTheFirstSupportedSeatOnceAndGetStatusLeavesItAlone) {
  FakeHid fake;
  TestEngine e(&fake);
  fake.Plug(SeatOf(9, 0x2003));  // passed over
  const std::string first = fake.Plug(SeatOf(9));
  fake.Plug(SeatOf(9, 0x2001));

  EXPECT_EQ(e->GetStatus(), kStatusNoEffects);
  EXPECT_FALSE(e->DeviceOpen());  // GetStatus opens and closes a second handle
  EXPECT_EQ(fake.OpenHandles(), 0);
  e->CreateEffect(2);
  EXPECT_EQ(e->GetStatus(), kStatusOpen);

  EXPECT_EQ(e->Open(), kStatusOpen);
  EXPECT_TRUE(e->DeviceOpen());
  const int searches = fake.Enumerations();
  EXPECT_EQ(e->Open(), kStatusOpen);  // already open: no search
  EXPECT_EQ(fake.Enumerations(), searches);
  EXPECT_EQ(e.timers->starts(), 1);

  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, Points{{0, kInfinite}, {50, 50}});
  e->StartEffect(id, 1);
  e.Tick();
  ASSERT_EQ(fake.WriteCount(), 1u);
  EXPECT_EQ(fake.Writes()[0].path, first);
}

TEST(Seat, GetStatusSaysWhyASeatThatIsThereWasNotFound) {
  FakeHid fake;
  TestEngine e(&fake);
  FakeSeat locked = SeatOf(9);
  locked.openFails = true;
  const std::string path = fake.Plug(locked);

  std::string problem = "stale";
  EXPECT_EQ(e->GetStatus(&problem), kStatusNoDevice);
  EXPECT_EQ(problem, path + ": permission denied; install the udev rule 70-tremmox.rules");

  // Once a seat can be opened, there is nothing to explain.
  fake.Plug(SeatOf(9));
  EXPECT_EQ(e->GetStatus(&problem), kStatusNoEffects);
  EXPECT_EQ(problem, "");
}

TEST(Seat, AReportTooLongStopsTheTimerAndStaysReportedAfterUnplug) {
  FakeHid fake;
  TestEngine e(&fake);
  const std::string path = fake.Plug(SeatOf(10));
  EXPECT_EQ(e->Open(), kStatusReportTooLong);
  EXPECT_FALSE(e.timers->running());
  EXPECT_EQ(e->timerId(), 0u);
  EXPECT_FALSE(e->DeviceOpen());
  EXPECT_EQ(fake.OpenHandles(), 0);
  EXPECT_EQ(e->GetStatus(), kStatusReportTooLong);

  fake.Unplug(path);
  EXPECT_EQ(e->GetStatus(), kStatusReportTooLong);
  EXPECT_EQ(e->Open(), kStatusReportTooLong);
  EXPECT_FALSE(e.timers->running());

  // A usable seat ends it.
  fake.Plug(SeatOf(9));
  EXPECT_EQ(e->Open(), kStatusOpen);
  EXPECT_TRUE(e.timers->running());
}

TEST(Seat, AnEightByteSeatGetsEightByteReports) {
  FakeHid fake;
  TestEngine e(&fake);
  fake.Plug(SeatOf(8));
  ASSERT_EQ(e->Open(), kStatusOpen);
  EXPECT_EQ(e->OutputReportLength(), 8u);
  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, Points{{0, kInfinite}, {50, 50}}, 0x0E0E);
  e->StartEffect(id, 1);
  e.Tick();
  ASSERT_EQ(fake.WriteCount(), 1u);
  EXPECT_EQ(fake.Writes()[0].report.size(), 8u);
  const Frame sent = e->PreviousFrame();
  EXPECT_EQ(sent[6], 50);
  EXPECT_EQ(sent[8], 0);  // not part of an 8-byte report
}

TEST(Seat, TimerThatCannotStart) {
  FakeHid fake;
  TestEngine e(&fake);
  fake.Plug(SeatOf(9));
  e.timers->FailNextStart();
  EXPECT_EQ(e->Open(), kStatusTimerFailed);
  EXPECT_FALSE(e->DeviceOpen());
  EXPECT_EQ(e->Open(), kStatusOpen);
}

TEST(Seat, SerialNumberCapacityRules) {
  FakeHid fake;
  TestEngine e(&fake);
  FakeSeat seat = SeatOf(9);
  seat.string5 = std::u16string(20, u'A');
  seat.string6 = std::u16string(20, u'B');
  fake.Plug(seat);

  char dest[64];
  std::memset(dest, 'x', sizeof dest);
  EXPECT_FALSE(e->GetSerialNumber(dest, 40));
  EXPECT_EQ(fake.Enumerations(), 0);  // refused without touching the seat
  EXPECT_EQ(dest[0], 'x');
  ASSERT_TRUE(e->GetSerialNumber(dest, 41));
  EXPECT_EQ(std::string(dest), std::string(20, 'A') + std::string(20, 'B'));

}

TEST(Seat, AFortyOneCharacterSerialDoesNotFitFortyOne) {
  FakeHid fake;
  TestEngine e(&fake);
  FakeSeat seat = SeatOf(9);
  seat.string5 = u"ABCD";
  seat.string6 = std::u16string(37, u'9');
  fake.Plug(seat);
  char dest[64] = {};
  EXPECT_FALSE(e->GetSerialNumber(dest, 41));
  EXPECT_TRUE(e->GetSerialNumber(dest, 42));
  EXPECT_EQ(std::string(dest).substr(0, 5), "ABCD9");
}

class SeatPlaying : public testing::EngineTest {
 protected:
  uint32_t StartHold(int32_t owner, uint8_t amplitude, uint32_t zones = 0x200) {
    const uint32_t id = e->CreateEffect(owner);
    e.AddVibration(id, Points{{0, kInfinite}, {amplitude, amplitude}}, zones);
    e->StartEffect(id, kInfinite);
    return id;
  }
};

TEST_F(SeatPlaying, UnplugKeepsTheFailedHandleAndReplugResumesWithoutAHostCall) {
  StartHold(2, 100);
  e.Tick();
  ASSERT_EQ(NewFrames().back()[1], 100);
  fake.Unplug(seatPath);
  e->SetGain(50);  // a change to send while the seat is away
  for (int i = 0; i < 5; ++i) e.TickAfter(14);
  EXPECT_TRUE(NewFrames().empty());
  EXPECT_TRUE(e->DeviceOpen());  // the stale handle is kept
  EXPECT_EQ(e->PreviousFrame()[1], 100);

  const std::string back = fake.Plug(FakeSeat{});
  e.TickAfter(14);
  const auto writes = fake.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().path, back);
  EXPECT_EQ(NewFrames().back()[1], 50);
  EXPECT_EQ(fake.OpenHandles(), 1);  // the stale handle was closed
  e.TickAfter(14);
  EXPECT_EQ(fake.Writes().back().path, back);  // and playback goes on there
}

TEST_F(SeatPlaying, OpenWithoutASeatThenTheFirstWriteFindsIt) {
  fake.Unplug(seatPath);
  e->Close(2);  // empty store: the seat is closed and the timer stopped
  ASSERT_FALSE(e->DeviceOpen());
  ASSERT_FALSE(e.timers->running());
  EXPECT_EQ(e->Open(), kStatusNoDevice);
  EXPECT_TRUE(e.timers->running());

  StartHold(2, 77);
  e.TickAfter(14);
  EXPECT_TRUE(NewFrames().empty());
  const std::string path = fake.Plug(FakeSeat{});
  e.TickAfter(14);
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], 77);
  EXPECT_TRUE(e->DeviceOpen());
}

TEST_F(SeatPlaying, CloseByOneOwnerLeavesTheOthersPlaying) {
  StartHold(2, 100, 0x200);
  const uint32_t other = StartHold(3, 60, 0x002);
  e.Tick();
  ASSERT_EQ(NewFrames().back()[2], 60);

  e->Close(2);
  EXPECT_TRUE(e->DeviceOpen());
  EXPECT_TRUE(e.timers->running());
  e.TickAfter(14);
  const Frame f = NewFrames().back();
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 60);
  EXPECT_TRUE(Copy(other));
}

TEST_F(SeatPlaying, CloseByTheLastOwnerSilencesClosesAndStops) {
  StartHold(2, 100);
  e.Tick();
  ASSERT_EQ(NewFrames().back()[1], 100);

  e->Close(2);
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);  // one zero frame
  EXPECT_EQ(frames[0], Frame{});
  EXPECT_FALSE(e->DeviceOpen());
  EXPECT_EQ(fake.OpenHandles(), 0);
  EXPECT_FALSE(e.timers->running());
  EXPECT_EQ(e->timerId(), 0u);

  // Closing again sends nothing: the seat is silent already.
  e->Close(2);
  EXPECT_TRUE(NewFrames().empty());

  // A later Open starts both again.
  EXPECT_EQ(e->Open(), kStatusOpen);
  EXPECT_TRUE(e.timers->running());
  EXPECT_TRUE(e->DeviceOpen());
}

TEST_F(SeatPlaying, ResetSilencesOnlyWhenNoEffectRemainsAndKeepsTheSeat) {
  StartHold(2, 100, 0x200);
  StartHold(3, 60, 0x002);
  e.Tick();
  NewFrames();

  e->Reset(2);
  EXPECT_TRUE(NewFrames().empty());  // owner 3 still holds an effect
  e.TickAfter(14);
  EXPECT_EQ(NewFrames().back()[1], 0);

  e->Reset(3);
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Frame{});
  EXPECT_TRUE(e->DeviceOpen());
  EXPECT_TRUE(e.timers->running());
  EXPECT_EQ(e->StoredEffectCount(), 0u);
}

TEST(Seat, TeardownStopsTheTimerSilencesAndClosesTheSeat) {
  FakeHid fake;
  {
    TestEngine e(&fake);
    fake.Plug(SeatOf(9));
    ASSERT_EQ(e->Open(), kStatusOpen);
    const uint32_t id = e->CreateEffect(2);
    e.AddVibration(id, Points{{0, kInfinite}, {200, 200}});
    e->StartEffect(id, kInfinite);
    e.Tick();
    ASSERT_EQ(fake.WriteCount(), 1u);
  }
  ASSERT_EQ(fake.WriteCount(), 2u);
  EXPECT_EQ(Plain(fake.Writes()[1]), Frame{});
  EXPECT_EQ(fake.OpenHandles(), 0);
}

}  // namespace
}  // namespace tremmox::engine
