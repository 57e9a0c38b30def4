// tmseat as a user runs it, against a simulated seat.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <QJsonDocument>
#include <QJsonObject>

#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

struct TmseatRun {
  int status = -1;
  std::string out;
};

TmseatRun Tmseat(const std::string& arguments) {
  TmseatRun run;
  const std::string command = std::string(TMSEAT_PROGRAM) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class TmseatSeat : public PanelHarness {};

TEST_F(TmseatSeat, WriteThenReadRoundTripsThroughTheEeprom) {
  const std::string eeprom = sim_.dir() + "/eeprom.bin";
  StartSimulator({"name=seat,eeprom=" + eeprom});
  if (HasFatalFailure()) return;

  ASSERT_EQ(Tmseat("write ATT=200 Status_7=1").status, 0);
  const TmseatRun read = Tmseat("read --json");
  ASSERT_EQ(read.status, 0);
  const QJsonObject fields =
      QJsonDocument::fromJson(QByteArray::fromStdString(read.out)).object()["fields"].toObject();
  EXPECT_EQ(fields["ATT"].toInt(), 200);
  EXPECT_EQ(fields["Status_7"].toBool(), true);

  std::ifstream file(eeprom, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), kLongBlockBytes);
  EXPECT_EQ(bytes[4], 200);  // ATT in the long block
  EXPECT_EQ(bytes[2] & 0x80, 0x80);

  const TmseatRun plain = Tmseat("read");
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.out.find("ATT=200\n"), std::string::npos);
  EXPECT_NE(plain.out.find("firmware=02.23\n"), std::string::npos);

  const TmseatRun list = Tmseat("list");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("231D:2002\tversion 02.23\tseat"), std::string::npos) << list.out;
}

TEST_F(TmseatSeat, CommandsReachTheSeat) {
  StartSimulator({"name=seat,restart-delay-ms=100"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(Tmseat("test").status, 0);
  EXPECT_EQ(State("seat").counters.blocks_tested, 1u);
  EXPECT_EQ(Tmseat("defaults").status, 0);
  EXPECT_EQ(State("seat").counters.defaults, 1u);
  // The seat leaves and comes back after its restart delay.
  ASSERT_TRUE(WaitFor([this] { return !sim_.PlugId("seat").empty(); }));
  EXPECT_EQ(Tmseat("restart").status, 0);
  EXPECT_EQ(State("seat").counters.restarts, 1u);
}

TEST_F(TmseatSeat, ExitStatusTellsUsageFromDeviceFailures) {
  StartSimulator({"name=seat,version=0x0222,feature-length=8"});
  if (HasFatalFailure()) return;
  struct Case {
    const char* arguments;
    int status;
  };
  const Case cases[] = {
      {"--help", 0},
      {"--version", 0},
      {"", 2},
      {"fly", 2},
      {"write", 2},
      {"write FOO=1", 2},
      {"write ATT=256", 2},
      {"write ATT=x", 2},
      {"write CRC=1", 2},
      {"read extra", 2},
      {"list --json", 2},
      {"--bogus read", 2},
      {"write ATT_FFB=3", 2},  // the 0x0222 block has no USB attenuation
  };
  for (const Case& c : cases) EXPECT_EQ(Tmseat(c.arguments).status, c.status) << c.arguments;
  EXPECT_NE(Tmseat("--help").out.find("defaults"), std::string::npos);

  Control([](seatsim::ControlClient& control) { return control.Unplug("seat"); });
  EXPECT_EQ(Tmseat("read").status, 1);
}

}  // namespace
}  // namespace tremmox::panel::testing
