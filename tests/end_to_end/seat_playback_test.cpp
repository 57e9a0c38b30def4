// Effects played through ITremmox reach a simulated seat: frames, status,
// serial number, refusal of a long report, and recovery after unplugging.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end/seat_fixture.h"

namespace {

using tremmox::end_to_end::SeatPlayback;
using tremmox::seatsim::FrameRecord;
using namespace std::chrono_literals;

TEST_F(SeatPlayback, MixedAmplitudesReachTheSeatAndSilenceFollows) {
  StartSimulator({"name=seat,string5=TMX-,string6=00042"});
  int32_t status = -1;
  ASSERT_EQ(tm_->tmOpen(&status), S_OK);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(tm_->TmGetStatus(&status), S_OK);
  EXPECT_EQ(status, 1) << "present, nothing stored yet";
  char serial[64] = {};
  ASSERT_EQ(tm_->TmGetSerialNumber(serial, sizeof serial), S_OK);
  EXPECT_STREQ(serial, "TMX-00042");

  // Constant levels, so that every frame of the playing effect is known:
  // zone 1 at 200 scaled by the effect gain (50) and the overall gain (50),
  // zone 6 at 77 from a second effect, scaled by the overall gain only.
  const uint32_t a = Effect(tremmox::kZone1, {0, 300}, {200, 200});
  const uint32_t b = Effect(tremmox::kZone6 | tremmox::kZone2, {0, 300}, {77, 77});
  ASSERT_EQ(tm_->tmSetEffectGain(a, 50), S_OK);
  ASSERT_EQ(tm_->tmSetGain(50), S_OK);
  ASSERT_EQ(tm_->TmGetStatus(&status), S_OK);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(tm_->tmStartEffect(a, 1), S_OK);
  ASSERT_EQ(tm_->tmStartEffect(b, 1), S_OK);
  std::this_thread::sleep_for(600ms);

  const std::vector<FrameRecord> frames = Frames("seat");
  ASSERT_GE(frames.size(), 2u);
  bool sawPlaying = false;
  for (const FrameRecord& f : frames) {
    ASSERT_TRUE(f.deciphered);
    EXPECT_EQ(f.plain[0], 0);
    const bool silent = f.Zone(1) == 0 && f.Zone(2) == 0 && f.Zone(6) == 0;
    if (silent) continue;
    sawPlaying = true;
    // Either effect may start a tick before the other; each level is exact.
    EXPECT_TRUE(f.Zone(1) == 50 || f.Zone(1) == 0) << int(f.Zone(1));
    EXPECT_TRUE(f.Zone(6) == 38 || f.Zone(6) == 0) << int(f.Zone(6));
    EXPECT_EQ(f.Zone(2), f.Zone(6));
    EXPECT_EQ(f.Zone(3), 0);
    EXPECT_EQ(f.Zone(4), 0);
    EXPECT_EQ(f.Zone(5), 0);
  }
  EXPECT_TRUE(sawPlaying);
  const FrameRecord& last = frames.back();
  for (int zone = 1; zone <= 6; ++zone) EXPECT_EQ(last.Zone(zone), 0) << "zone " << zone;
}

TEST_F(SeatPlayback, ASeatWithATenByteReportIsRefused) {
  StartSimulator({"name=seat,output-length=10"});
  int32_t status = -1;
  EXPECT_EQ(tm_->tmOpen(&status), E_FAIL);
  EXPECT_EQ(status, 4);
  ASSERT_EQ(tm_->TmGetStatus(&status), S_OK);
  EXPECT_EQ(status, 4);
  EXPECT_TRUE(Frames("seat").empty());
}

TEST_F(SeatPlayback, PlaybackResumesAfterUnplugAndReplugWithoutHostCalls) {
  StartSimulator({"name=seat"});
  int32_t status = -1;
  ASSERT_EQ(tm_->tmOpen(&status), S_OK);
  // A looped saw tooth changes every tick, so every tick writes.
  const uint32_t effect = Effect(tremmox::kZone3, {0, 100}, {10, 250}, 1);
  uint32_t vib = 0;
  const uint32_t holdTimes[] = {0, INFINITE};
  const uint8_t holdAmps[] = {1, 1};
  ASSERT_EQ(tm_->tmSetVibration(effect, tremmox::kZone5, holdTimes, holdAmps, 2, &vib), S_OK);
  ASSERT_EQ(tm_->tmStartEffect(effect, INFINITE), S_OK);
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(Frames("seat").empty());

  auto control = sim_.Control();
  ASSERT_EQ(control->Unplug("seat"), 0);
  std::this_thread::sleep_for(300ms);
  const uint64_t beforeReplug = Frames("seat").back().seq;
  ASSERT_EQ(control->Plug("seat"), 0);
  std::this_thread::sleep_for(500ms);
  const std::vector<FrameRecord> after = Frames("seat", beforeReplug + 1);
  ASSERT_GE(after.size(), 5u) << "frames resumed on the new plug";
  std::set<uint8_t> sawTooth;
  for (const FrameRecord& f : after) {
    EXPECT_EQ(f.Zone(5), 1);
    sawTooth.insert(f.Zone(3));  // 0 only in the instant the loop folds
  }
  EXPECT_GE(sawTooth.size(), 3u) << "the saw tooth kept moving";
}

TEST_F(SeatPlayback, OfTwoSeatsTheFirstEnumeratedPlays) {
  StartSimulator({"name=first,vendor=0x16C0,product=0x0125", "name=second"});
  int32_t status = -1;
  ASSERT_EQ(tm_->tmOpen(&status), S_OK);
  ASSERT_EQ(status, 0);
  const uint32_t effect = Effect(tremmox::kZone1, {0, 200}, {90, 90});
  ASSERT_EQ(tm_->tmStartEffect(effect, 1), S_OK);
  std::this_thread::sleep_for(400ms);
  const std::vector<FrameRecord> first = Frames("first");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().Zone(1), 90);
  EXPECT_TRUE(Frames("second").empty());
}

}  // namespace
