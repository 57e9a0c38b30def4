// The device link following a simulated seat: start-up, plugging, unplugging,
// restart, other devices and a second seat.
#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

// Plug and Unplug go through the harness's Control, which records a fatal failure if the simulator
// refuses. That failure returns only from the helper, not from the test.
class PanelLinkSeat : public PanelHarness {
 protected:
  void Unplug(const std::string& seat) {
    Control([&](seatsim::ControlClient& c) { return c.Unplug(seat); });
  }
  void Plug(const std::string& seat) {
    Control([&](seatsim::ControlClient& c) { return c.Plug(seat); });
  }
  // Runs the event loop for a while, so that late events would show.
  void Settle(int ms = 300) { WaitFor([] { return false; }, ms); }
};

// The seat is unplugged before the panel starts, so the first scan finds nothing to link.
TEST_F(PanelLinkSeat, StartUpWithoutASeatEndsDisconnected) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  Unplug("seat");
  StartPanel();
  if (HasFatalFailure()) return;
  // "Disconnected" without a period is the text before any scan; "Disconnected." appears once a
  // scan has found no seat.
  EXPECT_EQ(view_.status, QStringLiteral("Disconnected"));  // until the first scan
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Disconnected.")));
  EXPECT_FALSE(view_.tmx_on_visible);
  for (DeviceButton b : {DeviceButton::kRestart, DeviceButton::kDefault, DeviceButton::kSaveToEPROM,
                         DeviceButton::kTest})
    EXPECT_FALSE(view_.ButtonEnabled(b));
}

TEST_F(PanelLinkSeat, PlugReadsAfterAShortDelayAndUnplugDisconnects) {
  StartSimulator({"name=seat,version=0x1A05"});
  if (HasFatalFailure()) return;
  Unplug("seat");
  StartPanel();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Disconnected.")));

  // status_times_ is filled by view_.on_status from the same clock_. Its entries line up index for
  // index with view_.statuses, so an index found in one gives the time in the other.
  const qint64 plugged_at = clock_.elapsed();
  Plug("seat");
  ASSERT_TRUE(WaitFor([this] { return link_->Connected(); }))
      << ctl_->ScanCount() << " " << view_.debug_lines.join(QLatin1Char('|')).toStdString();
  // The read waits for the link's timer: "Reading ..." about 100 ms after the plug.
  const qsizetype reading = view_.statuses.lastIndexOf(QStringLiteral("Reading ..."));
  ASSERT_GE(reading, 0);
  // The time is taken from the last "Reading ..." entry. For example, a read shown at 140 ms after
  // the plug lies inside 95 to 900 ms. A read before the link's roughly 100 ms timer would fail
  // the lower bound.
  const qint64 delay = status_times_[static_cast<size_t>(reading)] - plugged_at;
  EXPECT_GE(delay, 95);
  EXPECT_LT(delay, 900);
  EXPECT_TRUE(view_.tmx_on_visible);
  EXPECT_EQ(view_.status, QStringLiteral("Firmware ver: 1A.05. SDK ver: -.-"));
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kRestart));
  EXPECT_FALSE(data_->cdsTMXParams.IsEmpty());

  // Unplugging the linked seat must close the test window exactly once.
  const int closes = view_.test_window_closes;
  Unplug("seat");
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Disconnected.")));
  EXPECT_EQ(link_->CurrentDevice(), nullptr);
  EXPECT_FALSE(view_.tmx_on_visible);
  EXPECT_EQ(view_.test_window_closes, closes + 1);
  EXPECT_FALSE(data_->cdsTMXParams.IsEmpty());  // the last values stay
}

TEST_F(PanelLinkSeat, RestartCommandMakesTheSeatLeaveAndIsReadAgain) {
  StartConnected({"name=seat,restart-delay-ms=200"});
  if (HasFatalFailure()) return;
  const int reads_before = static_cast<int>(view_.statuses.count(QStringLiteral("Reading ...")));
  // The flag is set before the restart command, and the test expects it cleared after the seat is
  // back. The reconnect must add exactly one read.
  link_->SetHidDevChangeFlg(true);
  ASSERT_TRUE(link_->Protocol().SendCommand(cmdRestart));
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Disconnected.")));
  ASSERT_TRUE(WaitFor([this] { return link_->Connected(); }));
  EXPECT_FALSE(link_->HidDevChangeFlg());
  EXPECT_EQ(view_.statuses.count(QStringLiteral("Reading ...")), reads_before + 1);
  EXPECT_EQ(State("seat").counters.restarts, 1u);
}

// The second device has another vendor and product. Waiting for each change to raise the scan
// count shows the controller saw it before the shown statuses are compared.
TEST_F(PanelLinkSeat, AnotherDeviceComingAndGoingChangesNothingShown) {
  StartConnected({"name=seat", "name=other,vendor=0x1234,product=0x0001"});
  if (HasFatalFailure()) return;
  HidDevice* linked = link_->CurrentDevice();
  const QStringList shown = view_.statuses;
  const int scans = ctl_->ScanCount();
  Unplug("other");
  ASSERT_TRUE(WaitFor([&] { return ctl_->ScanCount() > scans; }));
  Plug("other");
  ASSERT_TRUE(WaitFor([&] { return ctl_->ScanCount() > scans + 1; }));
  Settle();
  EXPECT_EQ(view_.statuses, shown);
  EXPECT_EQ(link_->CurrentDevice(), linked);
  EXPECT_TRUE(link_->Connected());
}

// With two seats, the one found first is linked.
TEST_F(PanelLinkSeat, UnpluggingTheSeatThatIsNotLinkedLeavesTheLink) {
  StartConnected({"name=first", "name=second"});
  if (HasFatalFailure()) return;
  HidDevice* linked = link_->CurrentDevice();
  const std::string first_plug = sim_.PlugId("first");
  ASSERT_NE(first_plug.find("first"), std::string::npos);
  ASSERT_NE(linked->Path().find(first_plug), std::string::npos);  // the first seat found
  const QStringList shown = view_.statuses;
  const int scans = ctl_->ScanCount();
  Unplug("second");
  ASSERT_TRUE(WaitFor([&] { return ctl_->ScanCount() > scans; }));
  Settle();
  EXPECT_EQ(link_->CurrentDevice(), linked);
  EXPECT_EQ(view_.statuses, shown);
  EXPECT_TRUE(link_->Protocol().ReadParams());

  // The linked one leaving: the other seat, plugged in again, is linked.
  Plug("second");
  // The second seat is plugged back before the first leaves, so a seat is present when the link
  // loses its own.
  Unplug("first");
  ASSERT_TRUE(WaitFor([&] {
    return link_->CurrentDevice() != nullptr && link_->Connected() &&
           link_->CurrentDevice()->Path().find("second") != std::string::npos;
  }));
}

}  // namespace
}  // namespace tremmox::panel::testing
