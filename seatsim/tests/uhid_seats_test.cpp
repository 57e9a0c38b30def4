// The parts of the uhid transport that need no kernel: the report
// descriptor a uhid seat presents (read back with the HID module's own
// parser, as the module reads a real seat's), the seat key, the one-line
// refusal without /dev/uhid, and that a uhid seat stays off the socket.
// The transport itself runs against the kernel in tests/kernel/.
#include <gtest/gtest.h>

#include "platform/hid/report_descriptor.h"
#include "seatsim/daemon/seat_config.h"
#include "seatsim/daemon/simulator.h"
#include "seatsim/daemon/uhid_seats.h"

namespace ts = tremmox::seatsim;

namespace {

TEST(UhidSeatDescriptor, GivesTheModuleTheSeatsReportLengths) {
  struct Case {
    uint16_t input, output, feature;
  };
  for (const Case c : {Case{0, 9, 9}, Case{0, 9, 17}, Case{5, 33, 300}}) {
    ts::SeatConfig seat = ts::DefaultSeat(0);
    seat.input_length = c.input;
    seat.output_length = c.output;
    seat.feature_length = c.feature;
    const std::vector<uint8_t> d = ts::SeatReportDescriptor(seat);
    tremmox::hid::ReportCaps caps;
    ASSERT_EQ(tremmox::hid::ParseReportDescriptor(d.data(), d.size(), &caps),
              tremmox::hid::DescriptorError::kNone);
    EXPECT_EQ(caps.usage_page, 0xFF00);
    EXPECT_FALSE(caps.numbered);
    EXPECT_EQ(caps.input_length, c.input);
    EXPECT_EQ(caps.output_length, c.output);
    EXPECT_EQ(caps.feature_length, c.feature);
  }
}

TEST(UhidSeatConfig, KeyTakesZeroOrOne) {
  ts::SeatConfig seat = ts::DefaultSeat(0);
  EXPECT_EQ(ts::ApplySeatSpec(&seat, "uhid=1"), "");
  EXPECT_TRUE(seat.uhid);
  EXPECT_EQ(ts::ApplySeatSpec(&seat, "uhid=0"), "");
  EXPECT_FALSE(seat.uhid);
  EXPECT_EQ(ts::ApplySeatSpec(&seat, "uhid=2"), "uhid: expected 0 or 1");
}

TEST(UhidAccess, MissingNodeIsOneLineNamingTheModule) {
  const std::string text = ts::CheckUhidAccess("/nonexistent/uhid");
  EXPECT_NE(text.find("/nonexistent/uhid is not there"), std::string::npos) << text;
  EXPECT_NE(text.find("modprobe uhid"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(UhidSeatOnSocket, IsNeitherListedNorOpenedButKeepsItsName) {
  ts::SeatConfig kernel_seat = ts::DefaultSeat(0);
  kernel_seat.uhid = true;
  std::vector<ts::SeatConfig> seats = {kernel_seat, ts::DefaultSeat(1)};
  ts::Simulator sim(std::move(seats), nullptr);
  std::vector<std::pair<std::string, bool>> seen;
  sim.SetPlugObserver([&](ts::Seat& s, bool arrived) { seen.emplace_back(s.name(), arrived); });
  int events = 0;
  sim.SetEventSink([&](const tremmox::seatsim::protocol::PlugEvent&) { ++events; });
  sim.PlugAll();

  const auto list = sim.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "seat1");
  EXPECT_EQ(events, 1);  // the socket hears of seat1 only
  ts::Seat* uhid = sim.Find("seat0");
  ASSERT_NE(uhid, nullptr);
  EXPECT_EQ(sim.FindPlug(uhid->plug_id()), nullptr);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"seat0", true}, {"seat1", true}}));
  sim.Unplug(*uhid);
  EXPECT_EQ(seen.back(), (std::pair<std::string, bool>{"seat0", false}));
}

}  // namespace
