// The output report writers on the test double: layout and cipher on the
// wire, partial and failed writes, recovery of a lost seat, silence.
#include "device/seat_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/testing/fake_hid.h"

namespace tremmox::device {
namespace {

using testing::FakeHid;
using testing::FakeSeat;

FakeSeat SeatOf(uint16_t length) {
  FakeSeat s;
  s.outputReportLength = length;
  return s;
}

class SeatConnectionTest : public ::testing::Test {
 protected:
  FakeHid fake;
  HidApi api{fake.Table()};
  std::vector<std::string> trace;
  SeatConnection seat{api, [this](std::string_view line) { trace.emplace_back(line); }};

  std::string OpenSeat(uint16_t length = 9) {
    const std::string path = fake.Plug(SeatOf(length));
    seat.Adopt(seat.Find());
    return path;
  }
  void SetFrame(const Frame& f) { seat.currentFrame() = f; }
  // The plain report the seat would read from the last write (its sent
  // bytes, the rest of the wire report as the cipher made it).
  Frame LastPlain() {
    const auto writes = fake.Writes();
    EXPECT_FALSE(writes.empty());
    Frame wire = EncipherFrame(seat.currentFrame());
    std::copy(writes.back().report.begin(), writes.back().report.end(), wire.begin());
    return DecipherFrame(wire);
  }
};

TEST_F(SeatConnectionTest, FrameGoesOutEncipheredWithReportIdZero) {
  OpenSeat();
  SetFrame({7, 255, 0, 0, 0, 0, 0, 0x12, 0x34});
  ASSERT_TRUE(seat.WriteFrame());
  const auto writes = fake.Writes();
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].report.size(), 9u);
  EXPECT_EQ(writes[0].report[0], 0);
  Frame wire{};
  std::copy(writes[0].report.begin(), writes[0].report.end(), wire.begin());
  EXPECT_EQ(DecipherFrame(wire), (Frame{0, 255, 0, 0, 0, 0, 0, 0x12, 0x34}));
  EXPECT_NE(wire, (Frame{0, 255, 0, 0, 0, 0, 0, 0x12, 0x34}));
  EXPECT_EQ(seat.previousFrame(), (Frame{0, 255, 0, 0, 0, 0, 0, 0x12, 0x34}));
}

TEST_F(SeatConnectionTest, AnEightByteSeatGetsEightWireBytes) {
  OpenSeat(8);
  ASSERT_EQ(seat.outputReportLength(), 8u);
  const Frame plain{0, 1, 2, 3, 4, 5, 6, 7, 8};
  SetFrame(plain);
  ASSERT_TRUE(seat.WriteFrame());
  const auto writes = fake.Writes();
  ASSERT_EQ(writes[0].report.size(), 8u);
  // Word B is still made from plain bytes 5..8: the sent bytes are the
  // first eight of the full wire report.
  const Frame wire = EncipherFrame(plain);
  EXPECT_EQ(writes[0].report, std::vector<uint8_t>(wire.begin(), wire.begin() + 8));
  EXPECT_EQ(seat.previousFrame(), (Frame{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST_F(SeatConnectionTest, AShortWriteCountsAsNotSentAndDoesNotSearch) {
  OpenSeat();
  const int searches = fake.Enumerations();
  fake.ShortWrites(1);
  SetFrame({0, 9, 9, 9, 9, 9, 9, 0, 0});
  EXPECT_FALSE(seat.WriteFrame());
  EXPECT_EQ(seat.previousFrame(), Frame{});
  EXPECT_EQ(fake.Enumerations(), searches);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("short"), std::string::npos);
  EXPECT_TRUE(seat.WriteFrame());  // the next one goes through
}

TEST_F(SeatConnectionTest, UnplugKeepsTheFailedHandleAndReplugIsAdoptedByTheRetry) {
  const std::string first = OpenSeat();
  TmHidDevice* const oldHandle = seat.deviceHandle();
  fake.Unplug(first);

  SetFrame({0, 50, 0, 0, 0, 0, 0, 1, 1});
  EXPECT_FALSE(seat.WriteFrame());  // fails, searches, finds nothing
  EXPECT_EQ(seat.deviceHandle(), oldHandle);
  EXPECT_EQ(seat.previousFrame(), Frame{});
  EXPECT_EQ(fake.WriteCount(), 0u);
  EXPECT_NE(trace.at(0).find("errno"), std::string::npos);

  const std::string second = fake.Plug(SeatOf(9));
  EXPECT_TRUE(seat.WriteFrame());  // fails on the old handle, retries on the new
  EXPECT_NE(seat.deviceHandle(), oldHandle);
  EXPECT_EQ(seat.devicePath(), second);
  EXPECT_EQ(fake.OpenHandles(), 1);  // the old handle was closed
  const auto writes = fake.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].path, second);
  EXPECT_EQ(LastPlain()[1], 50);
}

TEST_F(SeatConnectionTest, AFailedRetryClosesTheNewHandleAndKeepsTheOld) {
  OpenSeat();
  TmHidDevice* const handle = seat.deviceHandle();
  fake.FailWrites(2);
  EXPECT_FALSE(seat.WriteFrame());
  EXPECT_EQ(seat.deviceHandle(), handle);
  EXPECT_EQ(fake.OpenHandles(), 1);
  EXPECT_TRUE(seat.WriteFrame());
  EXPECT_EQ(seat.deviceHandle(), handle);
}

TEST_F(SeatConnectionTest, AFailedWriteRecoversOnTheSameSeat) {
  OpenSeat();
  fake.FailWrites(1);
  SetFrame({0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_TRUE(seat.WriteFrame());
  EXPECT_EQ(fake.WriteCount(), 1u);
  EXPECT_EQ(fake.OpenHandles(), 1);
}

TEST_F(SeatConnectionTest, ASeatFoundWithATooLongReportIsNotUsed) {
  const std::string first = OpenSeat();
  fake.Unplug(first);
  fake.Plug(SeatOf(10));
  SetFrame({0, 1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(seat.WriteFrame());
  EXPECT_EQ(fake.OpenHandles(), 1);  // only the stale one
  EXPECT_EQ(seat.outputReportLength(), 10u);
  // Nothing over 9 bytes is ever sent; the writer keeps searching and picks
  // up a usable seat when one comes back.
  EXPECT_FALSE(seat.WriteFrame());
  EXPECT_EQ(fake.WriteCount(), 0u);
  fake.UnplugAll();
  const std::string good = fake.Plug(SeatOf(9));
  EXPECT_TRUE(seat.WriteFrame());
  EXPECT_EQ(fake.Writes().back().path, good);
  EXPECT_EQ(fake.Writes().back().report.size(), 9u);
}

TEST_F(SeatConnectionTest, WriteZeroFrameClearsTheCountedBytes) {
  OpenSeat(5);
  SetFrame({3, 1, 2, 3, 4, 5, 6, 7, 8});
  seat.WriteZeroFrame();
  EXPECT_EQ(seat.currentFrame(), (Frame{0, 0, 0, 0, 0, 5, 6, 7, 8}));
  EXPECT_EQ(fake.Writes().back().report.size(), 5u);
  EXPECT_EQ(seat.previousFrame(), Frame{});
}

TEST_F(SeatConnectionTest, SilenceSendsOneZeroFrameOnlyWhenSomethingIsNotZero) {
  OpenSeat();
  seat.SilenceDevice();
  EXPECT_EQ(fake.WriteCount(), 0u);

  SetFrame({0, 0, 0, 0, 0, 0, 0, 9, 0});  // filler counts too
  ASSERT_TRUE(seat.WriteFrame());
  seat.SilenceDevice();
  EXPECT_EQ(fake.WriteCount(), 2u);
  EXPECT_EQ(LastPlain(), Frame{});
  EXPECT_EQ(seat.currentFrame(), Frame{});
  EXPECT_EQ(seat.previousFrame(), Frame{});
  seat.SilenceDevice();
  EXPECT_EQ(fake.WriteCount(), 2u);
}

TEST_F(SeatConnectionTest, SilenceWithoutAHandleSearchesFirst) {
  fake.Plug(SeatOf(9));
  SetFrame({0, 4, 0, 0, 0, 0, 0, 0, 0});
  seat.SilenceDevice();
  EXPECT_NE(seat.deviceHandle(), TMHID_INVALID_HANDLE);
  EXPECT_EQ(fake.WriteCount(), 1u);
  EXPECT_EQ(LastPlain(), Frame{});
}

TEST_F(SeatConnectionTest, SilenceWithNoSeatAnywhereSendsNothing) {
  SetFrame({0, 4, 0, 0, 0, 0, 0, 0, 0});
  seat.SilenceDevice();
  EXPECT_EQ(seat.deviceHandle(), TMHID_INVALID_HANDLE);
  EXPECT_EQ(fake.WriteCount(), 0u);
  EXPECT_EQ(fake.Enumerations(), 2);  // before the write and for the retry
  EXPECT_EQ(seat.currentFrame(), Frame{});
}

}  // namespace
}  // namespace tremmox::device
