// The panel core and tmseat with a HID module that misbehaves
// (hostile_hid_module.cpp): a change monitor that never runs dry or that is
// readable with nothing behind it, and feature calls that never return.
// The process loads this module as its HID services module (set up before
// anything binds it).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>

#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/panel_utils.h"
#include "controlpanel/tests/common/command_run.h"
#include "controlpanel/tests/common/event_loop_gap.h"
#include "seatsim/tests/sim_process.h"

namespace tremmox::panel {
namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class HostileModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "panel_core_hostile_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    setenv("TREMMOX_HID_MODULE", HOSTILE_HID_MODULE, 1);
    setenv("TREMMOX_HOSTILE_REAL", TMHID_LIBRARY, 1);
  }

  void StartSimulator() {
    ASSERT_TRUE(sim_.Start({"--seat", "name=seat"}));
    setenv("TREMMOX_SEATSIM_SOCKET", sim_.socket().c_str(), 1);
  }

  // One second of the controller's life on this thread: the scans it made,
  // the CPU the process used, and the longest gap between two turns of the
  // event loop.
  struct Second {
    int scans = 0;
    double cpu = 0;
    qint64 longest_gap = 0;
  };
  Second RunOneSecond(HidCtl& ctl) {
    ctl.Start();
    DelayMs(200);  // the start-up scan
    const int scans_before = ctl.ScanCount();
    const double cpu_before = CpuSeconds();
    const test_support::EventLoopGap gap;
    DelayMs(1000);
    Second s;
    s.scans = ctl.ScanCount() - scans_before;
    s.cpu = CpuSeconds() - cpu_before;
    s.longest_gap = gap.Longest();
    return s;
  }

  seatsim::testing::SimProcess sim_;
};

TEST_F(HostileModule, AMonitorWithEndlessChangesNeitherSpinsNorStarvesTheLoop) {
  StartSimulator();
  if (HasFatalFailure()) return;
  setenv("TREMMOX_HOSTILE_MODE", "endless", 1);
  HidCtl ctl(HidServicesTable::Process());
  const Second s = RunOneSecond(ctl);
  EXPECT_LE(s.scans, 1000 / HidCtl::kMinScanGapMs + 1);
  EXPECT_LT(s.longest_gap, 300);
}

TEST_F(HostileModule, AMonitorReadableWithNothingBehindItScansNothingAndRests) {
  StartSimulator();
  if (HasFatalFailure()) return;
  setenv("TREMMOX_HOSTILE_MODE", "readable", 1);
  HidCtl ctl(HidServicesTable::Process());
  const Second s = RunOneSecond(ctl);
  EXPECT_EQ(s.scans, 0);
  EXPECT_LT(s.cpu, 0.2);
}

using ToolRun = test_support::CommandRun;

ToolRun Tmseat(const std::string& mode, const std::string& arguments) {
  return test_support::RunCommand("TREMMOX_HOSTILE_MODE=" + mode + " " + TMSEAT_PROGRAM + " " +
                                  arguments + " 2>&1");
}

TEST_F(HostileModule, TmseatEndsEveryCommandWithinItsBound) {
  StartSimulator();
  if (HasFatalFailure()) return;
  // The monitor does not hold list or read.
  const ToolRun list = Tmseat("endless", "list");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_LT(list.ms, 5000);
  const ToolRun read = Tmseat("endless", "read");
  EXPECT_EQ(read.status, 0) << read.out;
  // A call that never returns: the watchdog ends the command.
  const ToolRun hung = Tmseat("hang", "read --timeout 3");
  EXPECT_EQ(hung.status, 1);
  EXPECT_NE(hung.out.find("did not answer within 3 s"), std::string::npos) << hung.out;
  EXPECT_GE(hung.ms, 2900);
  EXPECT_LT(hung.ms, 6000);
}

}  // namespace
}  // namespace tremmox::panel
