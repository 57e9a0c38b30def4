// A real tremmox-seatsim process on a socket of its own, and the panel core
// (HidCtl, DeviceLink, TdmKrvMainData, a MemoryView) on it, driven by the Qt
// event loop of the test thread.
#ifndef TREMMOX_CONTROLPANEL_TESTS_CORE_PANEL_HARNESS_H
#define TREMMOX_CONTROLPANEL_TESTS_CORE_PANEL_HARNESS_H

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/memory_view.h"
#include "seatsim/tests/sim_process.h"

namespace tremmox::panel::testing {

using Report = std::vector<uint8_t>;

class PanelHarness : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // Starts the simulator with one --seat per spec and points the HID module,
  // the registry store (an empty one in the simulator's folder) and the
  // socket at it.
  void StartSimulator(const std::vector<std::string>& seats);
  // Creates the core and starts the controller.
  void StartPanel(bool with_library = false);
  // Starts both and waits until the seat is connected.
  void StartConnected(const std::vector<std::string>& seats, bool with_library = false);

  // Runs the event loop until `done` holds or `timeout_ms` passed.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);
  bool WaitForStatus(const QString& prefix, int timeout_ms = 5000);

  // The feature reports the seat has received, oldest first.
  std::vector<Report> FeatureLog(const std::string& seat);
  seatsim::SeatState State(const std::string& seat);
  void Control(const std::function<int(seatsim::ControlClient&)>& call);

  seatsim::testing::SimProcess sim_;
  MemoryView view_;
  std::unique_ptr<TdmKrvMainData> data_;
  std::unique_ptr<HidCtl> ctl_;
  std::unique_ptr<DeviceLink> link_;
  // Milliseconds since StartPanel of each status line, in order.
  std::vector<qint64> status_times_;
  QElapsedTimer clock_;
};

}  // namespace tremmox::panel::testing

#endif  // TREMMOX_CONTROLPANEL_TESTS_CORE_PANEL_HARNESS_H
