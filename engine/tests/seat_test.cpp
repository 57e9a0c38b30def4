// The seat as the engine opens, reports and closes it, on the test double.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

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

TEST(Seat, AReportThatCannotCarryAZoneIsRefusedLikeATooLongOne) {
  struct Case {
    uint16_t length;
    int32_t status;
  };
  for (const Case c : {Case{0, kStatusReportTooLong}, Case{1, kStatusReportTooLong},
                       Case{2, kStatusOpen}, Case{9, kStatusOpen}, Case{10, kStatusReportTooLong}}) {
    SCOPED_TRACE(c.length);
    FakeHid fake;
    TestEngine e(&fake);
    fake.Plug(SeatOf(c.length));
    EXPECT_EQ(e->Open(), c.status);
    EXPECT_EQ(e->DeviceOpen(), c.status == kStatusOpen);
    EXPECT_EQ(e->GetStatus(), c.status == kStatusOpen ? kStatusNoEffects : c.status);
  }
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
  // Searches back off while the seat is away: the seat is found again
  // within one back-off period (at most 64 ticks, ~0.9 s).
  const size_t sent = fake.WriteCount();
  int ticks = 0;
  while (fake.WriteCount() == sent && ticks < 64) {
    e.TickAfter(14);
    ++ticks;
  }
  const auto writes = fake.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().path, back);
  EXPECT_EQ(NewFrames().back()[1], 50);
  EXPECT_EQ(fake.OpenHandles(), 1);  // the stale handle was closed
  e.TickAfter(14);
  EXPECT_EQ(fake.Writes().back().path, back);  // and playback goes on there
}

TEST_F(SeatPlaying, WhileTheSeatIsAwayFailedWritesSearchLessAndLessOften) {
  StartHold(2, 100);
  e.Tick();
  fake.Unplug(seatPath);
  e->SetGain(50);  // keeps every tick writing
  const int before = fake.Enumerations();
  for (int i = 0; i < 143; ++i) e.TickAfter(14);  // two seconds
  const int searches = fake.Enumerations() - before;
  // 1, 1, 2, 4, ... 64 ticks apart: 8 searches in 143 ticks, not 143.
  EXPECT_GE(searches, 4);
  EXPECT_LE(searches, 10);
  // Once found, the back-off starts from the beginning.
  const size_t sent = fake.WriteCount();
  fake.Plug(FakeSeat{});
  for (int i = 0; i < 64 && fake.WriteCount() == sent; ++i) e.TickAfter(14);
  ASSERT_GT(fake.WriteCount(), sent);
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

TEST_F(SeatPlaying, CloseLeavesASlowSeatSilentBeforeItReturns) {
  // Each write takes 500 ms (within the HID services' 1 s time-out). A tick
  // is at the seat when the last owner closes: the zero frame queues behind
  // that write, and Close still returns only once it has reached the seat.
  StartHold(2, 100);
  e.Tick();
  NewFrames();
  std::function<void()> slow = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fake.OnNextWrite(slow);
  };
  fake.OnNextWrite(slow);
  e->SetGain(50);  // the next tick has a frame to send
  std::thread tick([&] { e.TickAfter(14); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the tick is writing
  const auto before = std::chrono::steady_clock::now();
  e->Close(2);
  const auto took = std::chrono::steady_clock::now() - before;
  const auto frames = NewFrames();
  tick.join();
  fake.OnNextWrite(nullptr);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), Frame{}) << "the seat was left playing";
  EXPECT_LT(took, std::chrono::milliseconds(kCloseWaitMs + 100));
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

// Host calls made while the timer thread is at the seat (inside a frame
// write, holding the device lock, as it would be for a whole time-out on a
// seat that stopped answering) must not wait for it.
class BesideTheTick : public SeatPlaying {
 protected:
  // Arms the seat so that, inside the next frame write, `calls` run on a
  // thread of their own; the write goes on when they are done or after 2 s.
  // After the tick: true when they were done without waiting for the write.
  void Arm(std::function<void()> calls) {
    fake.OnNextWrite([this, calls = std::move(calls)] {
      std::promise<void> done;
      std::future<void> finished = done.get_future();
      caller_ = std::thread([calls, done = std::move(done)]() mutable {
        calls();
        done.set_value();
      });
      inTime_ = finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    });
  }
  bool Joined() {
    if (caller_.joinable()) caller_.join();
    return inTime_;
  }

  std::thread caller_;
  bool inTime_ = false;
};

TEST_F(BesideTheTick, HostCallsDoNotWaitForTheTicksWrite) {
  const uint32_t id = StartHold(2, 100);
  e.Tick();
  NewFrames();
  e->SetGain(50);  // the next tick writes
  int32_t status = -1, opened = -1;
  bool serial = false;
  Arm([&] {
    EXPECT_TRUE(e->SetEffectGain(id, 80));
    EXPECT_EQ(e->StartEffect(id, kInfinite), 0);
    e->DeleteEffect(e->CreateEffect(3));
    status = e->GetStatus();
    char buffer[64];
    serial = e->GetSerialNumber(buffer, sizeof buffer);
    opened = e->Open();
    e->Reset(2);  // the last effect: the tick, at the seat, sends the zeros
  });
  e.TickAfter(14);
  ASSERT_TRUE(Joined()) << "a host call waited for the tick's write";
  EXPECT_EQ(status, kStatusOpen);
  EXPECT_TRUE(serial);
  EXPECT_EQ(opened, kStatusOpen);
  ASSERT_EQ(NewFrames().back()[1], 50);  // the frame the tick was writing
  e.TickAfter(14);
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Frame{});
  EXPECT_EQ(fake.OpenHandles(), 1);
}

TEST(SeatHandoff, ASeatOpenFindsWhileTheTickWritesIsTakenOverOnce) {
  FakeHid fake;
  TestEngine e(&fake);
  ASSERT_EQ(e->Open(), kStatusNoDevice);
  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, Points{{0, kInfinite}, {70, 70}});
  e->StartEffect(id, kInfinite);
  fake.Plug(FakeSeat{});

  // The tick's write on no handle fails at once; its search finds the seat
  // and its retry is where Open comes in.
  int32_t opened = -1;
  std::thread caller;
  bool inTime = false;
  fake.OnNextWrite([&] {
    std::packaged_task<int32_t()> open([&] { return e->Open(); });
    std::future<int32_t> answer = open.get_future();
    caller = std::thread(std::move(open));
    inTime = answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (inTime) opened = answer.get();
  });
  e.Tick();
  caller.join();
  ASSERT_TRUE(inTime) << "Open waited for the tick's write";
  EXPECT_EQ(opened, kStatusOpen);
  EXPECT_TRUE(e->DeviceOpen());
  EXPECT_EQ(fake.OpenHandles(), 2);  // the tick's, and the one Open handed over
  e.Tick();
  EXPECT_EQ(fake.OpenHandles(), 1);  // the tick kept its own and closed the other
  EXPECT_EQ(Plain(fake.Writes().back())[1], 70);
}

}  // namespace
}  // namespace tremmox::engine
