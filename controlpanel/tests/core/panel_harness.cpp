/*
 * Provides the fixture steps shared by the seat tests. It starts the simulator and points the
 * process's environment at its socket and registry, then builds the data, the HID controller and
 * the device link in that order. It waits by polling while the event loop keeps turning, and it
 * reads seat state or sends commands through the simulator's control client. TearDown destroys in
 * the reverse order of construction, so the link goes before the controller and data it was built
 * from.
 */
#include "controlpanel/tests/core/panel_harness.h"

#include <QCoreApplication>

#include <cstdlib>

#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel::testing {

// One QCoreApplication per process, never deleted. argc and argv are static because Qt keeps a
// reference to them for the application's life.
void PanelHarness::SetUpTestSuite() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "panel_core_seat_test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);
}

void PanelHarness::TearDown() {
  link_.reset();
  ctl_.reset();
  data_.reset();
}

void PanelHarness::StartSimulator(const std::vector<std::string>& seats) {
  std::vector<std::string> args;
  for (const auto& seat : seats) {
    args.push_back("--seat");
    args.push_back(seat);
  }
  ASSERT_TRUE(sim_.Start(args));
  setenv("TREMMOX_SEATSIM_SOCKET", sim_.socket().c_str(), 1);
  setenv("TREMMOX_REGISTRY_DIR", (sim_.dir() + "/registry").c_str(), 1);
}

void PanelHarness::StartPanel(bool with_library) {
  ASSERT_TRUE(HidServicesTable::Process().Complete()) << HidServicesTable::LoadError();
  // Records the time of every status change, so the n-th entry belongs to the n-th shown status.
  view_.on_status = [this](const QString&) { status_times_.push_back(clock_.elapsed()); };
  data_ = std::make_unique<TdmKrvMainData>();
  ctl_ = std::make_unique<HidCtl>(HidServicesTable::Process());
  link_ = std::make_unique<DeviceLink>(*ctl_, view_, *data_);
  link_->SetLibraryEnabled(with_library);
  clock_.start();
  ASSERT_TRUE(ctl_->Start());
}

void PanelHarness::StartConnected(const std::vector<std::string>& seats, bool with_library) {
  StartSimulator(seats);
  if (HasFatalFailure()) return;
  StartPanel(with_library);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] { return link_->Connected(); })) << view_.status.toStdString();
}

// Checks done at least once, then runs the event loop in 5 ms slices until it holds. It returns
// false once more than timeout_ms has passed; with a 300 ms timeout that is about 60 slices.
bool PanelHarness::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > timeout_ms) return false;
    DelayMs(5);
  }
  return true;
}

bool PanelHarness::WaitForStatus(const QString& prefix, int timeout_ms) {
  return WaitFor([&] { return view_.status.startsWith(prefix); }, timeout_ms);
}

// If the control client cannot be made or the query fails, it records a nonfatal failure and
// returns a default-constructed state.
seatsim::SeatState PanelHarness::State(const std::string& seat) {
  seatsim::SeatState state;
  auto control = sim_.Control();
  EXPECT_NE(control, nullptr);
  if (control) {
    EXPECT_EQ(control->GetSeatState(seat, &state), 0);
  }
  return state;
}

std::vector<Report> PanelHarness::FeatureLog(const std::string& seat) {
  return State(seat).feature_log;
}

// ASSERT here returns only from this function. Callers must check HasFatalFailure to stop the
// test.
void PanelHarness::Control(const std::function<int(seatsim::ControlClient&)>& call) {
  auto control = sim_.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(call(*control), 0);
}

}  // namespace tremmox::panel::testing
