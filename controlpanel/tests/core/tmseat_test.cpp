// tmseat as a user runs it, against a simulated seat.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>

#include "controlpanel/tests/common/command_run.h"
#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

using TmseatRun = test_support::CommandRun;

// Runs tmseat; `with_errors`: its standard error is in `out` too.
TmseatRun Tmseat(const std::string& arguments, bool with_errors = false) {
  // The command runs through a shell: standard error is either merged into out or discarded.
  // status is the exit status RunCommand reports.
  return test_support::RunCommand(std::string(TMSEAT_PROGRAM) + " " + arguments +
                                  (with_errors ? " 2>&1" : " 2>/dev/null"));
}

class TmseatSeat : public PanelHarness {};

TEST_F(TmseatSeat, WriteThenReadRoundTripsThroughTheEeprom) {
  // The seat keeps its block in this file, which is checked below byte by byte.
  const std::string eeprom = sim_.dir() + "/eeprom.bin";
  StartSimulator({"name=seat,eeprom=" + eeprom});
  if (HasFatalFailure()) return;

  // No panel core runs here; tmseat reaches the seat through what StartSimulator set up.
  ASSERT_EQ(Tmseat("write ATT=200 Status_7=1").status, 0);
  const TmseatRun read = Tmseat("read --json");
  ASSERT_EQ(read.status, 0);
  const QJsonObject fields =
      QJsonDocument::fromJson(QByteArray::fromStdString(read.out)).object()["fields"].toObject();
  EXPECT_EQ(fields["ATT"].toInt(), 200);
  EXPECT_EQ(fields["Status_7"].toBool(), true);

  std::ifstream file(eeprom, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  // The file holds exactly one long block: byte 4 is ATT, and bit 7 of byte 2 is Status_7.
  ASSERT_EQ(bytes.size(), kLongBlockBytes);
  EXPECT_EQ(bytes[4], 200);  // ATT in the long block
  EXPECT_EQ(bytes[2] & 0x80, 0x80);

  const TmseatRun plain = Tmseat("read");
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.out.find("ATT=200\n"), std::string::npos);
  // Plain output gives one name=value line each, with the firmware version printed as two
  // two-digit parts.
  EXPECT_NE(plain.out.find("firmware=02.23\n"), std::string::npos);

  const TmseatRun list = Tmseat("list");
  EXPECT_EQ(list.status, 0);
  // list prints IDs, version and name separated by tabs.
  EXPECT_NE(list.out.find("231D:2002\tversion 02.23\tseat"), std::string::npos) << list.out;
}

TEST_F(TmseatSeat, CommandsReachTheSeat) {
  StartSimulator({"name=seat,restart-delay-ms=100"});
  if (HasFatalFailure()) return;
  // Each command is checked through the counter the seat keeps for it.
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
  // Exit status 2 marks a usage error. That covers an unknown command or option, a missing or
  // extra argument, an unknown or unwritable name, a value that is out of range or not a number,
  // and a field the 0x0222 layout lacks. Help and version exit 0.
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
  // With the seat unplugged, a well-formed read exits 1, the status for a device failure.
  EXPECT_EQ(Tmseat("read").status, 1);
}

void SetFault(PanelHarness& h, const char* name, uint32_t count,
              const std::function<void(const std::function<int(seatsim::ControlClient&)>&)>& control) {
  seatsim::FaultSetting fault;
  // FaultFromName's result is dereferenced, so `name` must be a fault the simulator knows.
  fault.fault = *seatsim::protocol::FaultFromName(name);
  fault.count = count;
  control([&](seatsim::ControlClient& c) { return c.SetFault("seat", fault); });
  (void)h;
}

class TmseatFaults : public PanelHarness {
 protected:
  void Fault(const char* name, uint32_t count = 0) {
    // Routes the simulator call through the harness's Control.
    SetFault(*this, name, count, [this](const auto& call) { Control(call); });
  }
};

TEST_F(TmseatFaults, AWriteCountsOnlyWhenTheSeatGivesItBack) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  // The seat takes the save without complaint and keeps its old block.
  Fault("drop-writes", 1);
  const TmseatRun dropped = Tmseat("write ATT=77", true);
  // Exit 1 with a message on standard error: the seat took the save but its block still holds the
  // old ATT.
  EXPECT_EQ(dropped.status, 1);
  EXPECT_NE(dropped.out.find("did not store the parameters"), std::string::npos) << dropped.out;
  EXPECT_NE(State("seat").block.at(4), 77);
  // The dropped write used up the one-write fault, so the same write is now stored.
  EXPECT_EQ(Tmseat("write ATT=77").status, 0);
  EXPECT_EQ(State("seat").block.at(4), 77);
}

TEST_F(TmseatFaults, AWriteChangesOnlyItsFieldsOverWhatTheSeatHoldsNow) {
  // StartConnected makes the panel core read the seat before tmseat changes it.
  StartConnected({"name=seat"});
  if (HasFatalFailure()) return;
  // Another program changes the seat after this core read it.
  ASSERT_EQ(Tmseat("write ATT=77 Threshold=77").status, 0);
  // Here only the USB attenuation is edited: nothing else goes back.
  view_.SetUsbAttPosition(33);
  // The audio control is set back to the value the record already holds, so ATT does not count as
  // an edit and only ATT_FFB is.
  view_.SetAudioAttPosition(data_->cdsTMXParams.Field(u"ATT").value());
  // WriteEdits puts only the edited fields over the block the seat holds now. false does not
  // override conflicting fields; true below does.
  ASSERT_EQ(link_->Protocol().WriteEdits(cmdSave, false), WriteOutcome::kStored)
      << link_->Protocol().Failure().toStdString();
  const seatsim::SeatState kept = State("seat");
  EXPECT_EQ(kept.block.at(3), 33);  // ATT_FFB
  EXPECT_EQ(kept.block.at(4), 77);  // ATT
  EXPECT_EQ(kept.block.at(5), 77);  // Threshold
  EXPECT_EQ(view_.AudioAttPosition(), 77);  // the controls show what the seat holds

  // An edit of a field the other program changed meanwhile is not written
  // without asking.
  ASSERT_EQ(Tmseat("write ATT=90").status, 0);
  view_.SetAudioAttPosition(10);
  // ATT was changed both on the seat (77 to 90) and in the controls, so the write is refused, ATT
  // is reported as the conflict, and the seat keeps 90 until the forced write stores 10.
  EXPECT_EQ(link_->Protocol().WriteEdits(cmdSave, false), WriteOutcome::kConflict);
  EXPECT_EQ(link_->Protocol().Conflicts(), QStringList{QStringLiteral("ATT")});
  EXPECT_EQ(State("seat").block.at(4), 90);
  EXPECT_EQ(link_->Protocol().WriteEdits(cmdSave, true), WriteOutcome::kStored);
  EXPECT_EQ(State("seat").block.at(4), 10);
}

TEST_F(TmseatFaults, TwoProgramsReadingAtOnceDoNotSpoilEachOther) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  const std::string program = TMSEAT_PROGRAM;
  for (int pair = 0; pair < 10; ++pair) {
    // Both processes run at once, and each shell prints the tool's exit status for reading through
    // the pipe.
    FILE* a = popen((program + " read >/dev/null 2>&1; echo $?").c_str(), "r");
    FILE* b = popen((program + " write ATT=" + std::to_string(100 + pair) + " >/dev/null 2>&1; echo $?").c_str(), "r");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    char sa[8] = {}, sb[8] = {};
    EXPECT_NE(fgets(sa, sizeof sa, a), nullptr);
    EXPECT_NE(fgets(sb, sizeof sb, b), nullptr);
    pclose(a);
    pclose(b);
    EXPECT_STREQ(sa, "0\n") << "pair " << pair;
    EXPECT_STREQ(sb, "0\n") << "pair " << pair;
  }
  // Over all ten overlapping pairs, the seat counted no CRC error.
  EXPECT_EQ(State("seat").counters.crc_errors, 0u);
}

TEST_F(TmseatFaults, ABlockAnnouncedShorterThanItsLayoutIsAFailedRead) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> before = State("seat").block;
  // The seat announces a block length its layout does not have, which the message shows as 1.
  Fault("short-length");
  const TmseatRun read = Tmseat("read", true);
  EXPECT_EQ(read.status, 1);
  EXPECT_NE(read.out.find("Read error! unusable block length 1"), std::string::npos) << read.out;
  // The write fails too, since a save reads the seat first. The stored block stays byte for byte
  // as it was, so no zero-filled record is written.
  EXPECT_EQ(Tmseat("write ATT=5").status, 1);
  EXPECT_EQ(State("seat").block, before);  // no zeros stored
}

TEST_F(TmseatFaults, ASeatWithADamagedBlockCanStillBeResetAndRestarted) {
  StartSimulator({"name=seat,restart-delay-ms=200"});
  if (HasFatalFailure()) return;
  Fault("wrong-crc");
  // The read fails on the CRC, yet defaults and restart need no good block and both exit 0.
  EXPECT_EQ(Tmseat("read").status, 1);
  EXPECT_EQ(Tmseat("defaults").status, 0);
  EXPECT_EQ(State("seat").counters.defaults, 1u);
  EXPECT_EQ(Tmseat("restart").status, 0);
  EXPECT_EQ(State("seat").counters.restarts, 1u);
}

TEST_F(TmseatFaults, RestartReturnsOnceTheSeatIsBackSoTheNextCommandFindsIt) {
  StartSimulator({"name=seat,restart-delay-ms=1500"});
  if (HasFatalFailure()) return;
  QElapsedTimer took;
  took.start();
  ASSERT_EQ(Tmseat("restart").status, 0);
  // The elapsed time is close to the 1500 ms restart delay, so restart waited for the seat to come
  // back, and the read right after it succeeds.
  EXPECT_GE(took.elapsed(), 1400);
  EXPECT_EQ(Tmseat("read").status, 0);
}

TEST_F(TmseatFaults, MessagesNameTheCause) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  // A number too large for any integer type is reported as out of range, with usage status 2.
  const TmseatRun big = Tmseat("write ATT=99999999999999999999", true);
  EXPECT_EQ(big.status, 2);
  EXPECT_NE(big.out.find("out of range"), std::string::npos) << big.out;

  Fault("wrong-crc");
  const TmseatRun crc = Tmseat("read", true);
  EXPECT_EQ(crc.status, 1);
  EXPECT_NE(crc.out.find("Read error! CRC error"), std::string::npos) << crc.out;

  // The seat leaves in the middle of the read.
  Control([](seatsim::ControlClient& c) { return c.ClearFaults("seat"); });
  // Clearing the faults first keeps the CRC fault from deciding this read, so the unplug ends it
  // with "the seat left".
  Fault("unplug", 1);
  const TmseatRun left = Tmseat("read", true);
  EXPECT_EQ(left.status, 1);
  EXPECT_NE(left.out.find("the seat left"), std::string::npos) << left.out;

  // After the unplug no seat is present, so list exits 1 and says why.
  const TmseatRun none = Tmseat("list", true);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("no seat found"), std::string::npos) << none.out;
}

}  // namespace
}  // namespace tremmox::panel::testing
