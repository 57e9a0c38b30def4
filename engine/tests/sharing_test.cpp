// Engines sharing one seat through a segment: one stream of frames carrying
// the largest level of each zone, written by one engine; the writer's role
// passing on when it closes; silence when the last one closes; and an engine
// alone sending exactly what it sends without sharing. Each engine stands
// for one process (its own slot, its own open file description); time is
// driven for all of them by one clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "platform/activation/tests/scoped_environment.h"

namespace tremmox::engine {
namespace {

using testing::FakeHid;
using testing::FakeSeat;
using testing::Frame;
using testing::Plain;
using testing::Points;
using testing::TestEngine;

class SharedSeat : public ::testing::Test {
 protected:
  void SetUp() override { fake_.Plug(FakeSeat{}); }

  SeatSharing Sharing() {
    return SeatSharing{folder_, [this] { return now_.load(); }};
  }

  // A new engine (a process) with the seat open, its clock at the shared now.
  TestEngine& Process() {
    engines_.push_back(std::make_unique<TestEngine>(&fake_, Sharing(),
                                                    0x100 + static_cast<uint32_t>(engines_.size())));
    TestEngine& e = *engines_.back();
    e.clock->Set(static_cast<int32_t>(now_.load()));
    EXPECT_EQ(e->Open(), kStatusOpen);
    return e;
  }

  // Moves every clock by `ms`, then ticks, in order, every engine whose
  // timer runs (a closed one has stopped its timer).
  void TickAll(int32_t ms) {
    now_ += static_cast<uint64_t>(ms);
    for (auto& e : engines_) {
      e->clock->Advance(ms);
      if (e->timers->running()) e->Tick();
    }
  }

  uint32_t Play(TestEngine& e, uint32_t zones, uint8_t level, int32_t owner = 2) {
    const uint32_t id = e->CreateEffect(owner);
    EXPECT_NE(e.AddVibration(id, Points{{0, kInfinite}, {level, level}}, zones), 0u);
    EXPECT_EQ(e->StartEffect(id, kInfinite), 0);
    return id;
  }

  std::vector<Frame> NewFrames() {
    const auto writes = fake_.Writes();
    std::vector<Frame> frames;
    for (size_t i = seen_; i < writes.size(); ++i) frames.push_back(Plain(writes[i]));
    seen_ = writes.size();
    return frames;
  }

  static std::vector<uint8_t> Zones(const Frame& f) { return {f.begin() + 1, f.begin() + 7}; }

  // Declared first, so removed after the engines have left their segment.
  tremmox::testing::ScopedTempDir dir_;
  const std::string folder_ = dir_.path().string();
  std::atomic<uint64_t> now_{1000};
  FakeHid fake_;
  std::vector<std::unique_ptr<TestEngine>> engines_;
  size_t seen_ = 0;
};

TEST_F(SharedSeat, TheWriterSendsTheLargestLevelOfEachZoneOverAllProcesses) {
  TestEngine& a = Process();
  TestEngine& b = Process();
  TestEngine& c = Process();
  Play(a, 0x0200, 100);           // zone 1
  Play(b, 0x0200 | 0x0400, 50);   // zones 1 and 3
  Play(c, 0x0400 | 0x0008, 200);  // zones 3 and 6
  for (int i = 0; i < 5; ++i) TickAll(14);

  const std::vector<Frame> frames = NewFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Zones(frames.back()), (std::vector<uint8_t>{100, 0, 200, 0, 0, 200}));
  // One writer: every report went through the writer's handle, and the
  // steady mix was sent once and then once more, as a lone engine does.
  const auto writes = fake_.Writes();
  for (const auto& w : writes) EXPECT_EQ(w.handle, writes.front().handle);
  EXPECT_TRUE(a->ShareWriter());
  EXPECT_FALSE(b->ShareWriter());
  EXPECT_FALSE(c->ShareWriter());
  EXPECT_EQ(a->SharePath(), b->SharePath());
  TickAll(14);
  EXPECT_TRUE(NewFrames().empty());
}

TEST_F(SharedSeat, WhenTheWriterClosesTheNextTakesOverAndTheLastLeavesTheSeatSilent) {
  TestEngine& a = Process();
  TestEngine& b = Process();
  Play(a, 0x0200, 120);
  Play(b, 0x0002, 60);
  TickAll(14);
  TickAll(14);
  ASSERT_FALSE(fake_.Writes().empty());
  EXPECT_EQ(Zones(NewFrames().back()), (std::vector<uint8_t>{120, 60, 0, 0, 0, 0}));

  // A publisher closing sends nothing itself.
  TestEngine& c = Process();
  Play(c, 0x0800, 30);
  TickAll(14);  // c publishes after the writer's tick: it is mixed in at the next
  TickAll(14);
  std::vector<Frame> frames = NewFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Zones(frames.back()), (std::vector<uint8_t>{120, 60, 0, 0, 30, 0}));
  c->Close(2);
  EXPECT_TRUE(NewFrames().empty()) << "a publisher never writes, not even zeros";
  EXPECT_EQ(c->SharePath(), "");
  EXPECT_TRUE(a->ShareWriter());
  TickAll(14);
  frames = NewFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Zones(frames.back()), (std::vector<uint8_t>{120, 60, 0, 0, 0, 0}))
      << "its levels left the mix";

  a->Close(2);  // the writer goes
  EXPECT_TRUE(NewFrames().empty()) << "b still plays: a leaves the seat to it";
  TickAll(14);
  const std::vector<Frame> after = NewFrames();
  ASSERT_FALSE(after.empty()) << "the new writer sends at once";
  EXPECT_EQ(Zones(after.front()), (std::vector<uint8_t>{0, 60, 0, 0, 0, 0}));
  EXPECT_TRUE(b->ShareWriter());

  b->Close(2);
  const std::vector<Frame> last = NewFrames();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.back(), Frame{});
}

// A process that played as a publisher (so never sent its own frame) and
// stopped, then takes the role over a silent seat: it must not send the
// level it last computed.
TEST_F(SharedSeat, ATakeoverAfterPlayingAsAPublisherSendsNoOldLevel) {
  TestEngine& a = Process();
  TestEngine& b = Process();
  const uint32_t aId = Play(a, 0x0400, 50);
  const uint32_t bId = Play(b, 0x0200, 100);
  TickAll(14);
  TickAll(14);
  ASSERT_TRUE(a->ShareWriter());
  ASSERT_EQ(Zones(NewFrames().back()), (std::vector<uint8_t>{100, 0, 50, 0, 0, 0}));
  ASSERT_EQ(b->StopEffect(bId), 0);
  ASSERT_EQ(a->StopEffect(aId), 0);
  for (int i = 0; i < 3; ++i) TickAll(14);
  ASSERT_EQ(Zones(NewFrames().back()), std::vector<uint8_t>(6, 0));

  a->Close(2);
  for (int i = 0; i < 3; ++i) TickAll(14);
  for (const Frame& f : NewFrames()) EXPECT_EQ(Zones(f), std::vector<uint8_t>(6, 0));
}

TEST_F(SharedSeat, AnIdleProcessTakingOverSilencesWhatTheLeaverLeftPlaying) {
  TestEngine& a = Process();
  Process();  // holds the seat open, plays nothing
  Play(a, 0x0004, 90);
  TickAll(14);
  EXPECT_EQ(Zones(NewFrames().back())[3], 90);
  a->Close(2);
  EXPECT_TRUE(NewFrames().empty());
  TickAll(14);
  const std::vector<Frame> frames = NewFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Zones(frames.back()), std::vector<uint8_t>(6, 0));
}

TEST_F(SharedSeat, AProcessAloneSendsTheFramesOfAnUnsharedEngine) {
  // The same script on a shared engine and on an unshared one, each on a
  // seat of its own: every report, filler included, is the same.
  const auto script = [](TestEngine& e, const std::function<void(int32_t)>& tick) {
    const uint32_t ramp = e->CreateEffect(2);
    e.AddVibration(ramp, Points{{0, 100, 200}, {0, 250, 10}}, 0x0200 | 0x0004);
    const uint32_t loop = e->CreateEffect(2);
    e.AddVibration(loop, Points{{0, 50}, {30, 90}}, 0x0800, true);
    e->StartEffect(ramp, 2);
    e->StartEffect(loop, 3);
    for (int i = 0; i < 40; ++i) tick(14);
    e->SetGain(50);
    for (int i = 0; i < 10; ++i) tick(14);
    e->Close(2);
  };

  TestEngine& shared = Process();
  script(shared, [this](int32_t ms) { TickAll(ms); });
  const std::vector<Frame> sharedFrames = NewFrames();

  engines_.clear();
  fake_.UnplugAll();
  fake_.Plug(FakeSeat{});
  seen_ = fake_.Writes().size();
  TestEngine alone(&fake_);
  alone.clock->Set(1000);
  ASSERT_EQ(alone->Open(), kStatusOpen);
  script(alone, [&](int32_t ms) { alone.TickAfter(ms); });
  const std::vector<Frame> aloneFrames = NewFrames();

  ASSERT_GE(aloneFrames.size(), 10u);
  EXPECT_EQ(sharedFrames, aloneFrames);
}

TEST_F(SharedSeat, PublishersTickingBesideTheWriterOnTheirOwnThreads) {
  // For the thread checker: each engine ticks on its own thread, as timers
  // of separate processes would, while the test marks effects.
  TestEngine& a = Process();
  TestEngine& b = Process();
  const uint32_t ea = Play(a, 0x0200, 80);
  const uint32_t eb = Play(b, 0x0002, 40);
  std::atomic<bool> stop{false};
  std::vector<std::thread> tickers;
  for (TestEngine* e : {&a, &b}) {
    tickers.emplace_back([e, &stop, this] {
      while (!stop.load()) {
        now_ += 1;
        e->clock->Advance(1);
        e->Tick();
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    a->SetEffectGain(ea, static_cast<uint32_t>(i % 100));
    b->StartEffect(eb, kInfinite);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  for (auto& t : tickers) t.join();
  EXPECT_FALSE(NewFrames().empty());
}

}  // namespace
}  // namespace tremmox::engine
