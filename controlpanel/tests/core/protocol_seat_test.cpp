// The parameter block protocol against a simulated seat: the reports it
// receives, what it stores, and the answers a broken seat gives.
#include <QTimer>

#include <ostream>

#include "controlpanel/core/panel_utils.h"
#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

class PanelProtocolSeat : public PanelHarness {};

std::string SeatSpec(uint16_t version, int feature_length) {
  char spec[128];
  std::snprintf(spec, sizeof spec, "name=seat,version=0x%04X,feature-length=%d", version,
                feature_length);
  return spec;
}

struct Layout {
  uint16_t version;
  int feature_length;
  size_t data_reports;  // reports of a parameter write after the header
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << "firmware " << std::hex << l.version << std::dec << ", L " << l.feature_length;
}

class PanelProtocolLayouts : public PanelHarness, public ::testing::WithParamInterface<Layout> {};

TEST_P(PanelProtocolLayouts, WriteSendsTheReportsOfTheLayoutAndReadGivesItBack) {
  const Layout layout = GetParam();
  const bool short_form = layout.version == kShortLayoutFirmware;
  const size_t length = short_form ? kShortBlockBytes : kLongBlockBytes;
  const size_t payload = static_cast<size_t>(layout.feature_length) - 1;
  StartConnected({SeatSpec(layout.version, layout.feature_length)});
  if (HasFatalFailure()) return;

  // The read that linked the seat began with the read request.
  std::vector<Report> log = FeatureLog("seat");
  ASSERT_FALSE(log.empty());
  Report request(layout.feature_length, 0);
  request[1] = 0xA5;
  request[2] = 0xC5;
  EXPECT_EQ(log.back(), request);

  view_.SetAudioOnChecked(false);
  view_.SetAudioAttPosition(200);
  view_.SetUsbAttPosition(77);
  ASSERT_TRUE(link_->Protocol().WriteParams(cmdSave));

  // A save reads the seat's block first, writes, and reads it back: the
  // write lies between two read requests.
  log = FeatureLog("seat");
  ASSERT_GE(log.size(), 3 + layout.data_reports);
  EXPECT_EQ(log.back(), request);
  EXPECT_EQ(log[log.size() - 3 - layout.data_reports], request);
  const std::vector<Report> sent(log.end() - static_cast<ptrdiff_t>(2 + layout.data_reports),
                                 log.end() - 1);
  // The block as it must be: CRC bytes zero, the record with the controls.
  Block expected{};
  BuildParamBlock(data_->cdsTMXParams.Values(), short_form, cmdSave, &expected);
  uint16_t crc = 0;
  CalcCrc16(expected.data(), 0, length, &crc);
  Report header(layout.feature_length, 0);
  BuildHeader(short_form, 0xA5, 0x87, static_cast<uint16_t>(length), crc, header.data());
  EXPECT_EQ(sent[0], header);
  for (size_t r = 0; r < layout.data_reports; ++r) {
    ASSERT_EQ(sent[1 + r].size(), static_cast<size_t>(layout.feature_length));
    EXPECT_EQ(sent[1 + r][0], 0);
    for (size_t i = 0; i < payload; ++i) {
      const size_t at = r * payload + i;
      EXPECT_EQ(sent[1 + r][1 + i], at < length ? expected[at] : 0) << "report " << r << " byte " << i;
    }
  }

  // The seat stored it (with its CRC in bytes 0 and 1) and gives it back.
  const seatsim::SeatState state = State("seat");
  ASSERT_EQ(state.block.size(), length);
  EXPECT_TRUE(std::equal(state.block.begin() + 2, state.block.end(), expected.begin() + 2));
  EXPECT_TRUE(link_->Protocol().ReadParams());
  EXPECT_EQ(data_->cdsTMXParams.Field(u"ATT"), 200);
  EXPECT_EQ(data_->cdsTMXParams.Field(u"Status_0"), 0);
  EXPECT_EQ(data_->cdsTMXParams.Field(u"CRC"), crc);
  EXPECT_FALSE(view_.AudioOnChecked());
  if (!short_form) {
    EXPECT_EQ(data_->cdsTMXParams.Field(u"ATT_FFB"), 77);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PanelLayouts, PanelProtocolLayouts,
    ::testing::Values(Layout{0x0223, 9, 3}, Layout{0x0223, 64, 1}, Layout{0x0222, 8, 2},
                      Layout{0x0222, 9, 2}),
    [](const auto& info) {
      return (info.param.version == kShortLayoutFirmware ? std::string("Short") : "Long") + "L" +
             std::to_string(info.param.feature_length);
    });

TEST_F(PanelProtocolSeat, TestWriteClearsBitsZeroAndTwoButTheRecordKeepsThem) {
  StartConnected({SeatSpec(0x0223, 9)});
  if (HasFatalFailure()) return;
  view_.SetAudioOnChecked(true);
  ASSERT_TRUE(data_->cdsTMXParams.SetField(u"Status_2", 1));
  ASSERT_TRUE(data_->cdsTMXParams.SetField(u"Status_1", 1));
  ASSERT_TRUE(link_->Protocol().WriteParams(cmdTest));
  const seatsim::SeatState state = State("seat");
  ASSERT_EQ(state.test_block.size(), kLongBlockBytes);
  EXPECT_EQ(state.test_block[2] & 0x07, 0x02);
  EXPECT_EQ(state.test_block[3], 0x88);
  EXPECT_EQ(data_->cdsTMXParams.Field(u"Status_0"), 1);
  EXPECT_EQ(data_->cdsTMXParams.Field(u"Status_2"), 1);
}

TEST_F(PanelProtocolSeat, ShortSeatReadLeavesLongOnlyFieldsAndHidesTheUsbControls) {
  StartConnected({SeatSpec(0x0222, 8)});
  if (HasFatalFailure()) return;
  EXPECT_FALSE(view_.usb_att_visible);
  EXPECT_FALSE(view_.usb_pot_enabled);
  EXPECT_EQ(view_.usb_pot_hint, QStringLiteral("Not available"));
  ParamValues v = data_->cdsTMXParams.Values();
  v.ATT_FFB = 91;
  v.Mode = 92;
  v.MassageN = 93;
  v.Delay2 = 94;
  v.MassageTime = 0x1234;
  v.StressTestTime = 0x4321;
  data_->cdsTMXParams.Commit(v);
  ASSERT_TRUE(link_->Protocol().ReadParams());
  const ParamValues after = data_->cdsTMXParams.Values();
  EXPECT_EQ(after.ATT_FFB, 91);
  EXPECT_EQ(after.Mode, 92);
  EXPECT_EQ(after.MassageN, 93);
  EXPECT_EQ(after.Delay2, 94);
  EXPECT_EQ(after.MassageTime, 0x1234);
  EXPECT_EQ(after.StressTestTime, 0x4321);
}

TEST_F(PanelProtocolSeat, BrokenAnswersFailTheReadAndLeaveTheRecord) {
  StartConnected({SeatSpec(0x0223, 9)});
  if (HasFatalFailure()) return;
  struct Case {
    const char* fault;
    QString status;  // the line the failure shows; empty: the read's own line stays
  };
  const Case cases[] = {
      {"wrong-marker", QStringLiteral("Failed to request a data.")},
      {"wrong-crc", QStringLiteral("CRC error reading.")},
      {"oversize", QString()},
      {"no-answer", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ParamValues marked = data_->cdsTMXParams.Values();
    marked.Threshold = 201;  // a value the seat does not hold
    data_->cdsTMXParams.Commit(marked);
    seatsim::FaultSetting fault;
    fault.fault = *seatsim::protocol::FaultFromName(c.fault);
    fault.count = 1;
    Control([&](seatsim::ControlClient& control) { return control.SetFault("seat", fault); });
    EXPECT_FALSE(link_->Protocol().ReadParams());
    if (c.status.isEmpty()) {
      EXPECT_TRUE(view_.status.startsWith(QStringLiteral("Try to read #")));
    } else {
      EXPECT_EQ(view_.status, c.status);
    }
    EXPECT_EQ(data_->cdsTMXParams.Values(), marked);
  }
}

TEST_F(PanelProtocolSeat, AReadTickDuringAWriteWaitsUntilTheWriteIsOver) {
  StartConnected({SeatSpec(0x0223, 9)});
  if (HasFatalFailure()) return;
  const size_t logged = FeatureLog("seat").size();
  link_->Timer1().setInterval(5);
  link_->Timer1().start();  // as "Read EPROM" does; it fires in the write's first wait
  view_.SetAudioAttPosition(123);
  ASSERT_TRUE(link_->Protocol().WriteParams(cmdSave));
  // The save's read, header, three data reports and read-back, then the tick's read.
  ASSERT_TRUE(WaitFor([&] { return FeatureLog("seat").size() == logged + 7; }));
  const std::vector<Report> log = FeatureLog("seat");
  EXPECT_EQ(log[logged][2], 0xC5);
  EXPECT_EQ(log[logged + 1][1], 0xA5);  // the header
  EXPECT_EQ(log[logged + 1][2], 0x87);
  EXPECT_EQ(log[logged + 5][2], 0xC5);
  EXPECT_EQ(log[logged + 6][2], 0xC5);  // the tick's read request, after the whole save
  // The postponed tick is the link's second read attempt, and it succeeds.
  ASSERT_TRUE(WaitFor([this] {
    return view_.statuses.contains(QStringLiteral("Try to read #2...")) &&
           view_.status.startsWith(QStringLiteral("Firmware"));
  }));
  EXPECT_EQ(State("seat").block.at(4), 123);
  EXPECT_EQ(data_->cdsTMXParams.Field(u"ATT"), 123);
}

TEST_F(PanelProtocolSeat, AFeatureLengthOverTheBufferIsRefusedUnsent) {
  StartSimulator({SeatSpec(0x0223, 127)});
  if (HasFatalFailure()) return;
  StartPanel();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] { return link_->CurrentDevice() != nullptr; }));
  link_->Timer1().stop();
  Block block{};
  EXPECT_FALSE(link_->Protocol().ReadBlock(false, 0, block));
  EXPECT_FALSE(link_->Protocol().SendCommand(cmdRestart));
  EXPECT_TRUE(FeatureLog("seat").empty());
}

TEST_F(PanelProtocolSeat, ASeatThatNeverAnswersIsTriedSixTimesOneSecondApart) {
  StartSimulator({SeatSpec(0x0223, 9)});
  if (HasFatalFailure()) return;
  seatsim::FaultSetting fault;
  fault.fault = seatsim::protocol::Fault::kNoAnswer;
  Control([&](seatsim::ControlClient& control) { return control.SetFault("seat", fault); });
  StartPanel();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Read error!"), 9000)) << view_.status.toStdString();
  const QStringList expected = {"Reading ...",        "Try to read #2...", "Try to read #3...",
                                "Try to read #4...",  "Try to read #5...", "Try to read #6...",
                                "Disconnected."};
  ASSERT_EQ(view_.statuses.mid(0, 7), expected);
  // "Read error!" keeps its words and says why after them.
  ASSERT_EQ(view_.statuses.size(), 8);
  EXPECT_EQ(view_.statuses[7], QStringLiteral("Read error! header: the seat did not answer"));
  for (int i = 1; i < 6; ++i) {
    const qint64 gap = status_times_[i] - status_times_[i - 1];
    EXPECT_GE(gap, 950) << i;
    EXPECT_LE(gap, 1500) << i;
  }
  EXPECT_FALSE(view_.tmx_on_visible);
  EXPECT_FALSE(view_.ButtonEnabled(DeviceButton::kSaveToEPROM));
  EXPECT_FALSE(view_.ButtonEnabled(DeviceButton::kTest));
  // A seat that cannot be read can still be restarted or reset.
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kRestart));
  EXPECT_TRUE(view_.ButtonEnabled(DeviceButton::kDefault));
  EXPECT_EQ(link_->Phase(), LinkPhase::kRetrying);
}

// The seat leaves in the middle of an exchange: by a fault that fails one of
// its reports, or by an unplug that arrives during one of its waits. The
// exchange fails, the link lets the seat go, and no freed device object is
// touched (ASan watches this).
struct Interruption {
  const char* name;
  bool write;
  int fault_after;  // reports answered before the seat leaves; -1: unplug on a timer
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class PanelProtocolInterrupted : public PanelHarness,
                            public ::testing::WithParamInterface<Interruption> {};

TEST_P(PanelProtocolInterrupted, TheExchangeFailsSoftlyAndTheSeatIsUnlinked) {
  const Interruption c = GetParam();
  StartConnected({"name=seat,feature-length=9"});
  if (HasFatalFailure()) return;
  if (c.fault_after >= 0) {
    seatsim::FaultSetting fault;
    fault.fault = seatsim::protocol::Fault::kUnplug;
    fault.count = static_cast<uint32_t>(c.fault_after);
    Control([&](seatsim::ControlClient& control) { return control.SetFault("seat", fault); });
  } else {
    QTimer::singleShot(c.write ? 15 : 20, [this] {
      Control([](seatsim::ControlClient& control) { return control.Unplug("seat"); });
    });
  }
  const bool ok = c.write ? link_->Protocol().WriteParams(cmdSave) : link_->Protocol().ReadParams();
  EXPECT_FALSE(ok);
  ASSERT_TRUE(WaitForStatus(QStringLiteral("Disconnected.")));
  EXPECT_EQ(link_->CurrentDevice(), nullptr);
  EXPECT_EQ(link_->FirmwareVersion(), 0);
  EXPECT_FALSE(link_->Protocol().ReadParams());
  // The record keeps the last values read.
  EXPECT_FALSE(data_->cdsTMXParams.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    PanelUnplugs, PanelProtocolInterrupted,
    ::testing::Values(Interruption{"ReadAtHeader", false, 1}, Interruption{"ReadAtData", false, 2},
                      Interruption{"ReadDuringWait", false, -1},
                      Interruption{"WriteAtData", true, 2}, Interruption{"WriteAtLastData", true, 3},
                      Interruption{"WriteDuringWait", true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tremmox::panel::testing
