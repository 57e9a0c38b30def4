// Seats as the HID services module sees them: enumeration, handles, output
// reports deciphered and recorded, plugging. Against a real daemon process.
#include <gtest/gtest.h>

#include <random>

#include "device/frame_cipher.h"
#include "seatsim/tests/sim_process.h"

namespace tremmox::seatsim::testing {
namespace {

// The fixture starts a fresh daemon per test with two seats: "front" with only its name set, so it
// carries the defaults, and "back" with its identity, report lengths, strings 5 and 6 and a 20 ms
// restart delay overridden, then opens one control connection for the test's checks.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each seat spec is comma-separated key=value pairs; giving "back" an output length of 8 makes
    // it one byte shorter than the 9-byte enciphered frame, which the short-seat test depends on.
    ASSERT_TRUE(sim_.Start({"--seat", "name=front",
                            "--seat", "name=back,vendor=0x1234,product=0x5678,version=0x0222,"
                                      "output-length=8,feature-length=8,input-length=3,"
                                      "string5=AB,string6=Жёлтый,restart-delay-ms=20"}));
    control_ = sim_.Control();
    ASSERT_NE(control_, nullptr);
  }

  SimProcess sim_;
  std::unique_ptr<ControlClient> control_;
};

// Seats come back in the order they were given on the command line, so index 0 is "front" and
// index 1 is "back".
TEST_F(SessionTest, ListsEverySeatWithItsIdentity) {
  std::vector<SeatInfo> seats;
  ASSERT_EQ(control_->ListSeats(&seats), 0);
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].name, "front");
  EXPECT_TRUE(seats[0].plugged);
  EXPECT_EQ(seats[0].attributes.vendor, 0x231D);
  EXPECT_EQ(seats[0].attributes.product, 0x2002);
  EXPECT_EQ(seats[0].attributes.version, 0x0223);
  EXPECT_EQ(seats[0].caps.output, 9);
  EXPECT_EQ(seats[0].caps.feature, 9);
  EXPECT_EQ(seats[1].name, "back");
  EXPECT_EQ(seats[1].attributes.vendor, 0x1234);
  EXPECT_EQ(seats[1].caps.output, 8);
  EXPECT_EQ(seats[1].caps.input, 3);
  EXPECT_NE(seats[0].plug_id, seats[1].plug_id);
  // Each seat gets its own plug id, and the test requires that it contain no '#'.
  EXPECT_EQ(seats[0].plug_id.find('#'), std::string::npos);
}

TEST_F(SessionTest, HandleAnswersAttributesCapsAndStrings) {
  auto back = sim_.OpenSeat("back");
  ASSERT_NE(back, nullptr);
  Attributes a;
  ASSERT_EQ(back->GetAttributes(&a), 0);
  EXPECT_EQ(a.vendor, 0x1234);
  EXPECT_EQ(a.product, 0x5678);
  EXPECT_EQ(a.version, 0x0222);
  Caps c;
  ASSERT_EQ(back->GetCaps(&c), 0);
  EXPECT_EQ(c.input, 3);
  EXPECT_EQ(c.output, 8);
  EXPECT_EQ(c.feature, 8);
  std::u16string s;
  ASSERT_EQ(back->GetIndexedString(5, &s), 0);
  EXPECT_EQ(s, u"AB");
  ASSERT_EQ(back->GetIndexedString(6, &s), 0);
  EXPECT_EQ(s, u"Жёлтый");  // characters above 0xFF travel intact
  // Only strings 5 and 6 were configured, so index 7 has no string and the call must leave the
  // output as it was.
  EXPECT_EQ(back->GetIndexedString(7, &s), ENOENT);
  EXPECT_EQ(s, u"Жёлтый");  // untouched on failure

  auto front = sim_.OpenSeat("front");
  ASSERT_NE(front, nullptr);
  // "front" sets no string 6, so this is its default; the config file test shows the second seat's
  // default as "000002".
  ASSERT_EQ(front->GetIndexedString(6, &s), 0);
  EXPECT_EQ(s, u"000001");
}

TEST_F(SessionTest, OpenRefusesUnknownPlug) {
  std::unique_ptr<SeatHandle> h;
  // Open takes a plug id, not a seat name, so even an existing seat's name is refused, and the out
  // pointer stays null on failure.
  EXPECT_EQ(SeatHandle::Open(sim_.socket(), "front", 1000, &h), ENOENT);  // a name is not a plug
  EXPECT_EQ(SeatHandle::Open(sim_.socket(), "no-such-plug", 1000, &h), ENOENT);
  EXPECT_EQ(h, nullptr);
}

// Frames written through two handles on one seat arrive deciphered to the
// plain reports the host enciphered, in order, with arrival times between the
// moments the writes started and ended.
TEST_F(SessionTest, TwoHandlesFramesDecipheredAndTimed) {
  // Two handles on the same seat show that the record interleaves writes from both in arrival
  // order.
  auto first = sim_.OpenSeat("front");
  auto second = sim_.OpenSeat("front");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // A fixed seed keeps the payloads repeatable; byte 0 stays zero because it is the report id the
  // write checks.
  std::mt19937 rng(42);
  std::vector<device::Frame> sent;
  std::vector<std::pair<int64_t, int64_t>> windows;
  for (int i = 0; i < 40; ++i) {
    device::Frame plain{};
    for (size_t b = 1; b < plain.size(); ++b) plain[b] = static_cast<uint8_t>(rng());
    const device::Frame wire = device::EncipherFrame(plain);
    // Even writes go through the first handle and odd ones through the second, so record i must
    // match sent[i] across both.
    SeatHandle& h = (i % 2 == 0) ? *first : *second;
    uint32_t taken = 0;
    const int64_t before = NowNs();
    ASSERT_EQ(h.Write(wire, &taken), 0);
    // The window brackets the write call, so a recorded time outside it means the daemon stamped
    // the frame at some other moment than its arrival.
    windows.emplace_back(before, NowNs());
    EXPECT_EQ(taken, 9u);
    sent.push_back(plain);
  }

  std::vector<FrameRecord> frames;
  // Asking from sequence 0 returns the whole record; all 40 frames fit in it.
  ASSERT_EQ(control_->AllFrames("front", 0, &frames), 0);
  ASSERT_EQ(frames.size(), sent.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(frames[i].deciphered);
    EXPECT_EQ(frames[i].length, 9);
    for (size_t b = 0; b < 9; ++b) EXPECT_EQ(frames[i].plain[b], sent[i][b]);
    EXPECT_GE(static_cast<int64_t>(frames[i].time_ns), windows[i].first);
    EXPECT_LE(static_cast<int64_t>(frames[i].time_ns), windows[i].second);
    if (i > 0) {
      // Sequence numbers must rise strictly, with no repeats between the two handles.
      EXPECT_GT(frames[i].seq, frames[i - 1].seq);
    }
  }
  // The other seat received nothing.
  ASSERT_EQ(control_->AllFrames("back", 0, &frames), 0);
  EXPECT_TRUE(frames.empty());
}

TEST_F(SessionTest, ShortSeatTakesItsLengthButCannotDecipher) {
  auto back = sim_.OpenSeat("back");
  ASSERT_NE(back, nullptr);
  const device::Frame wire = device::EncipherFrame({0, 255, 0, 0, 0, 0, 0, 7, 9});
  uint32_t taken = 0;
  // Only the first 8 wire bytes are sent; the seat takes them all and reports 8, but without the
  // ninth byte the frame cannot be deciphered, so only the wire bytes are kept and byte 8 stays
  // zero.
  ASSERT_EQ(back->Write(std::span(wire).first(8), &taken), 0);
  EXPECT_EQ(taken, 8u);
  std::vector<FrameRecord> frames;
  ASSERT_EQ(control_->AllFrames("back", 0, &frames), 0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].deciphered);
  EXPECT_EQ(frames[0].length, 8);
  EXPECT_EQ(frames[0].wire[7], wire[7]);
  EXPECT_EQ(frames[0].wire[8], 0);
}

TEST_F(SessionTest, WritesOfWrongShapeAreRefused) {
  auto front = sim_.OpenSeat("front");
  ASSERT_NE(front, nullptr);
  struct Case {
    const char* what;
    std::vector<uint8_t> report;
    int error;
  };
  const Case cases[] = {
      {"too short", std::vector<uint8_t>(8, 0), EMSGSIZE},
      {"too long", std::vector<uint8_t>(10, 0), EMSGSIZE},
      {"report id not 0", {1, 0, 0, 0, 0, 0, 0, 0, 0}, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting at 77 shows that a refused write leaves the taken count untouched.
    uint32_t taken = 77;
    EXPECT_EQ(front->Write(c.report, &taken), c.error);
    EXPECT_EQ(taken, 77u);
  }
  SeatState state;
  ASSERT_EQ(control_->GetSeatState("front", &state), 0);
  EXPECT_EQ(state.counters.frames, 0u);
  // All three refused writes count as failed and none reaches the frame record.
  EXPECT_EQ(state.counters.writes_failed, 3u);
}

TEST_F(SessionTest, WriteFaultsFailOrShortenAndWearOff) {
  auto front = sim_.OpenSeat("front");
  ASSERT_NE(front, nullptr);
  const device::Frame wire = device::EncipherFrame({0, 1, 2, 3, 4, 5, 6, 0, 0});
  uint32_t taken = 0;

  // A count of 2 makes exactly two writes fail with EIO; the fault then removes itself.
  ASSERT_EQ(control_->SetFault("front", {Fault::kFailWrites, true, 2}), 0);
  EXPECT_EQ(front->Write(wire, &taken), EIO);
  EXPECT_EQ(front->Write(wire, &taken), EIO);
  ASSERT_EQ(front->Write(wire, &taken), 0);  // the counted fault has worn off
  EXPECT_EQ(taken, 9u);

  // A count of 0 keeps the fault until it is cleared: after three short writes it is still the one
  // fault listed.
  ASSERT_EQ(control_->SetFault("front", {Fault::kShortWrites, true, 0}), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(front->Write(wire, &taken), 0);
    EXPECT_EQ(taken, 8u);
  }
  SeatState state;
  ASSERT_EQ(control_->GetSeatState("front", &state), 0);
  ASSERT_EQ(state.faults.size(), 1u);
  EXPECT_EQ(state.faults[0].fault, Fault::kShortWrites);
  ASSERT_EQ(control_->ClearFaults("front"), 0);
  ASSERT_EQ(front->Write(wire, &taken), 0);
  EXPECT_EQ(taken, 9u);

  std::vector<FrameRecord> frames;
  ASSERT_EQ(control_->AllFrames("front", 0, &frames), 0);
  // The two recorded frames are the full write after the counted fault wore off and the one after
  // ClearFaults.
  EXPECT_EQ(frames.size(), 2u);  // failed and short writes are not recorded
}

TEST_F(SessionTest, UnplugAndPlugMakeANewDevice) {
  std::unique_ptr<PlugWatcher> watcher;
  ASSERT_EQ(PlugWatcher::Start(sim_.socket(), 1000, &watcher), 0);
  auto front = sim_.OpenSeat("front");
  ASSERT_NE(front, nullptr);
  const std::string old_plug = front->plug_id();

  ASSERT_EQ(control_->Unplug("front"), 0);
  // Unplugging a seat that is already out gives EALREADY rather than a second removal event.
  EXPECT_EQ(control_->Unplug("front"), EALREADY);
  PlugEvent e;
  ASSERT_TRUE(NextEvent(*watcher, 1000, &e));
  EXPECT_EQ(e.kind, PlugKind::kRemoved);
  EXPECT_EQ(e.plug_id, old_plug);
  Attributes a;
  EXPECT_EQ(front->GetAttributes(&a), ENODEV);

  ASSERT_EQ(control_->Plug("front"), 0);
  ASSERT_TRUE(NextEvent(*watcher, 1000, &e));
  EXPECT_EQ(e.kind, PlugKind::kArrived);
  EXPECT_EQ(e.name, "front");
  EXPECT_NE(e.plug_id, old_plug);
  // The old handle stays dead; the new plug opens.
  EXPECT_EQ(front->GetAttributes(&a), ENODEV);
  std::unique_ptr<SeatHandle> again;
  // The old plug id is gone for good, so opening it fails even though the seat is back.
  EXPECT_EQ(SeatHandle::Open(sim_.socket(), old_plug, 1000, &again), ENOENT);
  ASSERT_EQ(SeatHandle::Open(sim_.socket(), e.plug_id, 1000, &again), 0);
  EXPECT_EQ(again->GetAttributes(&a), 0);
}

TEST_F(SessionTest, ControlRestartComesBackUnderNewIdentifier) {
  std::unique_ptr<PlugWatcher> watcher;
  ASSERT_EQ(PlugWatcher::Start(sim_.socket(), 1000, &watcher), 0);
  const std::string old_plug = sim_.PlugId("back");
  // Restart removes the seat and brings it back after its own 20 ms delay, so the arrival wait of
  // 2000 ms leaves ample room.
  ASSERT_EQ(control_->Restart("back"), 0);  // the seat's own delay, 20 ms
  PlugEvent e;
  ASSERT_TRUE(NextEvent(*watcher, 1000, &e));
  EXPECT_EQ(e.kind, PlugKind::kRemoved);
  ASSERT_TRUE(NextEvent(*watcher, 2000, &e));
  EXPECT_EQ(e.kind, PlugKind::kArrived);
  EXPECT_EQ(e.name, "back");
  EXPECT_NE(e.plug_id, old_plug);
  // The helper's lookup by name now yields the new plug id.
  EXPECT_EQ(sim_.PlugId("back"), e.plug_id);
}

// Each control call on a name that matches no seat answers ENOENT.
TEST_F(SessionTest, ControlNamesUnknownSeat) {
  EXPECT_EQ(control_->Plug("nobody"), ENOENT);
  EXPECT_EQ(control_->Restart("nobody"), ENOENT);
  SeatState s;
  EXPECT_EQ(control_->GetSeatState("nobody", &s), ENOENT);
}

}  // namespace
}  // namespace tremmox::seatsim::testing
