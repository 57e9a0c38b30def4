// The tmApi object made at each connection: the SDK version in the status
// line, "-.-" when the library cannot open the seat, and an error report when
// the library is not registered.
#include <cstdlib>

#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

class PanelLibrarySeat : public PanelHarness {
 protected:
  // Registers libtmApi.so in the simulator's registry store with tmregsvr.
  void Register() {
    const std::string command = std::string(TMREGSVR_PROGRAM) + " " + TMAPI_LIBRARY + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(PanelLibrarySeat, RegisteredLibraryShowsItsVersion) {
  StartSimulator({"name=seat,version=0x0222,feature-length=8"});
  if (HasFatalFailure()) return;
  Register();
  if (HasFatalFailure()) return;
  StartPanel(true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] { return link_->Connected(); }));
  EXPECT_EQ(view_.status, QStringLiteral("Firmware ver: 02.22. SDK ver: 0.25"));
  EXPECT_EQ(data_->SdkVersion, QStringLiteral("0.25"));
  EXPECT_NE(data_->ApiIntf, nullptr);
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kTest));
  EXPECT_TRUE(view_.errors.isEmpty());
}

TEST_F(PanelLibrarySeat, LibraryThatCannotOpenTheSeatShowsNoVersion) {
  // The library refuses seats whose output report is longer than 9 bytes.
  StartSimulator({"name=seat,output-length=10"});
  if (HasFatalFailure()) return;
  Register();
  if (HasFatalFailure()) return;
  StartPanel(true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] { return link_->Connected(); }));
  EXPECT_EQ(view_.status, QStringLiteral("Firmware ver: 02.23. SDK ver: -.-"));
  EXPECT_FALSE(view_.ButtonEnabled(DeviceButton::kTest));
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kSaveToEPROM));
}

TEST_F(PanelLibrarySeat, UnregisteredLibraryIsReportedAndTheRestWorks) {
  StartConnected({"name=seat"}, true);
  if (HasFatalFailure()) return;
  ASSERT_EQ(view_.errors.size(), 1);
  EXPECT_TRUE(view_.errors[0].contains(QStringLiteral("80040154"))) << view_.errors[0].toStdString();
  EXPECT_EQ(view_.status, QStringLiteral("Firmware ver: 02.23. SDK ver: "));
  EXPECT_EQ(data_->ApiIntf, nullptr);
  EXPECT_FALSE(view_.ButtonEnabled(DeviceButton::kTest));
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kRestart));
  view_.SetAudioAttPosition(33);
  EXPECT_TRUE(link_->Protocol().WriteParams(cmdSave));
  EXPECT_EQ(State("seat").block.at(4), 33);
}

}  // namespace
}  // namespace tremmox::panel::testing
