// The seat's side of the parameter block protocol, in both layouts and at
// several feature report lengths, with every fault the seat can show.
// Against a real daemon process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "seatsim/daemon/crc16.h"
#include "seatsim/daemon/param_device.h"
#include "seatsim/tests/sim_process.h"

namespace tremmox::seatsim::testing {
namespace {

struct Layout {
  const char* name;
  uint16_t firmware;
  uint16_t feature_length;
  bool short_form;
  size_t block_bytes;
};

const Layout kLayouts[] = {
    {"long_L9", 0x0223, 9, false, 24},
    {"short_L8", 0x0222, 8, true, 14},
    {"short_L9", 0x0222, 9, true, 14},
    {"long_L64", 0x0100, 64, false, 24},
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A block as the panel sends it: CRC bytes zero, other bytes set.
std::vector<uint8_t> HostBlock(size_t size, uint8_t seed) {
  std::vector<uint8_t> b(size);
  for (size_t i = 2; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

class ParamsTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { ASSERT_TRUE(StartSim()); }

  bool StartSim() {
    const Layout& l = GetParam();
    eeprom_ = sim_.dir() + "/eeprom.bin";
    char spec[200];
    std::snprintf(spec, sizeof(spec),
                  "name=s,version=0x%04X,feature-length=%u,eeprom=%s,restart-delay-ms=20",
                  l.firmware, l.feature_length, eeprom_.c_str());
    if (!sim_.Start({"--seat", spec})) return false;
    control_ = sim_.Control();
    seat_ = sim_.OpenSeat("s", 300);
    return control_ != nullptr && seat_ != nullptr;
  }

  SeatState State() {
    SeatState s;
    EXPECT_EQ(control_->GetSeatState("s", &s), 0);
    return s;
  }

  BlockRead Read() { return ReadBlock(*seat_, GetParam().feature_length, GetParam().short_form); }
  bool Write(uint8_t command, const std::vector<uint8_t>& block, uint16_t crc) {
    return WriteBlock(*seat_, GetParam().feature_length, GetParam().short_form, command, block, crc);
  }

  SimProcess sim_;
  std::string eeprom_;
  std::unique_ptr<ControlClient> control_;
  std::unique_ptr<SeatHandle> seat_;
};

TEST_P(ParamsTest, ReadAnswersHeaderAndDataOfTheStoredBlock) {
  const Layout& l = GetParam();
  const BlockRead r = Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.header.size(), l.feature_length);
  EXPECT_EQ(r.header[0], 0x00);
  EXPECT_EQ(r.header[1], 0x5A);
  ASSERT_EQ(r.length, l.block_bytes);
  const std::vector<uint8_t> data(r.data.begin(), r.data.begin() + static_cast<long>(r.length));
  EXPECT_EQ(Crc16Modbus(data), r.crc);
  EXPECT_EQ(data, FactoryBlock(l.short_form));
  EXPECT_EQ(data, State().block);
  // Past the block the last data report is zero-filled.
  for (size_t i = r.length; i < r.data.size(); ++i) EXPECT_EQ(r.data[i], 0) << i;
}

TEST_P(ParamsTest, SaveStoresBlockInEepromAndReadsBack) {
  const Layout& l = GetParam();
  const std::vector<uint8_t> block = HostBlock(l.block_bytes, 3);
  ASSERT_TRUE(Write(0x87, block, Crc16Modbus(block)));
  const SeatState s = State();
  EXPECT_EQ(s.counters.blocks_saved, 1u);
  // Stored with its CRC in bytes 0 and 1: the CRC the host computed.
  std::vector<uint8_t> expected = block;
  expected[0] = static_cast<uint8_t>(Crc16Modbus(block));
  expected[1] = static_cast<uint8_t>(Crc16Modbus(block) >> 8);
  EXPECT_EQ(s.block, expected);
  EXPECT_EQ(FileBytes(eeprom_), expected);
  const BlockRead r = Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + static_cast<long>(r.length)), expected);

  // The EEPROM file survives the simulator itself.
  sim_.Signal(SIGTERM);
  sim_.Wait();
  seat_.reset();
  control_.reset();
  ASSERT_TRUE(StartSim());
  EXPECT_EQ(State().block, expected);
}

TEST_P(ParamsTest, TestBlockIsKeptAsideAndBadWritesChangeNothing) {
  const Layout& l = GetParam();
  const std::vector<uint8_t> factory = State().block;
  const std::vector<uint8_t> block = HostBlock(l.block_bytes, 9);

  ASSERT_TRUE(Write(0x88, block, Crc16Modbus(block)));
  SeatState s = State();
  EXPECT_EQ(s.counters.blocks_tested, 1u);
  EXPECT_EQ(s.test_block, block);
  EXPECT_EQ(s.block, factory);

  ASSERT_TRUE(Write(0x87, block, static_cast<uint16_t>(Crc16Modbus(block) ^ 1)));
  s = State();
  EXPECT_EQ(s.counters.crc_errors, 1u);
  EXPECT_EQ(s.block, factory);

  // Longer than the host's 126-byte block: refused, its data reports are
  // swallowed, and the seat still answers the next read.
  const std::vector<uint8_t> huge = HostBlock(l.short_form ? 200 : 300, 1);
  ASSERT_TRUE(Write(0x87, huge, Crc16Modbus(huge)));
  s = State();
  EXPECT_EQ(s.counters.blocks_refused, 1u);
  EXPECT_EQ(s.counters.blocks_saved, 0u);
  EXPECT_EQ(s.block, factory);
  EXPECT_TRUE(Read().ok);
  EXPECT_TRUE(FileBytes(eeprom_).empty());  // nothing was ever saved
}

TEST_P(ParamsTest, AnswerFaultsSpoilOneReadEach) {
  const Layout& l = GetParam();
  ASSERT_EQ(control_->SetFault("s", {Fault::kWrongMarker, true, 1}), 0);
  BlockRead r = Read();
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.header.size(), l.feature_length);
  EXPECT_NE(r.header[1], 0x5A);

  ASSERT_EQ(control_->SetFault("s", {Fault::kWrongCrc, true, 1}), 0);
  r = Read();
  ASSERT_TRUE(r.ok);
  EXPECT_NE(Crc16Modbus(std::span(r.data).first(r.length)), r.crc);

  ASSERT_EQ(control_->SetFault("s", {Fault::kOversizeBlock, true, 1}), 0);
  r = Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, kOversizeLength);
  EXPECT_GT(r.length, 126u);

  ASSERT_EQ(control_->SetFault("s", {Fault::kNoAnswer, true, 1}), 0);
  std::vector<uint8_t> report;
  EXPECT_EQ(seat_->GetFeature(l.feature_length, &report), EPIPE);

  // All worn off: a clean read again, whatever the earlier reads left queued.
  r = Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.length, l.block_bytes);
  EXPECT_EQ(Crc16Modbus(std::span(r.data).first(r.length)), r.crc);
}

TEST_P(ParamsTest, FeatureReportsOfWrongLengthAreRefused) {
  const uint16_t len = GetParam().feature_length;
  EXPECT_EQ(seat_->SetFeature(std::vector<uint8_t>(len + 1u, 0)), EMSGSIZE);
  std::vector<uint8_t> report;
  EXPECT_EQ(seat_->GetFeature(len - 1u, &report), EMSGSIZE);
  EXPECT_EQ(seat_->SetFeature(std::vector<uint8_t>{1, 0xA5, 0xC5}), EINVAL);  // report id
  // Longer reads get the seat's report, zero-padded.
  ASSERT_EQ(seat_->GetFeature(len + 5u, &report), 0);
  EXPECT_EQ(report.size(), len + 5u);
}

TEST_P(ParamsTest, RestartAndDefaultsLeaveAndComeBack) {
  const Layout& l = GetParam();
  std::unique_ptr<PlugWatcher> watcher;
  ASSERT_EQ(PlugWatcher::Start(sim_.socket(), 1000, &watcher), 0);
  const std::vector<uint8_t> block = HostBlock(l.block_bytes, 5);
  ASSERT_TRUE(Write(0x87, block, Crc16Modbus(block)));
  const std::vector<uint8_t> saved = State().block;

  struct Step {
    uint8_t command;
    bool factory_after;
  };
  for (const Step step : {Step{0x00, false}, Step{0x01, true}}) {
    SCOPED_TRACE(step.command);
    const std::string before = seat_->plug_id();
    ASSERT_TRUE(SendCommand(*seat_, l.feature_length, step.command));
    PlugEvent e;
    ASSERT_TRUE(NextEvent(*watcher, 1000, &e));
    EXPECT_EQ(e.kind, PlugKind::kRemoved);
    EXPECT_EQ(e.plug_id, before);
    Attributes a;
    EXPECT_EQ(seat_->GetAttributes(&a), ENODEV);
    ASSERT_TRUE(NextEvent(*watcher, 2000, &e));
    EXPECT_EQ(e.kind, PlugKind::kArrived);
    EXPECT_NE(e.plug_id, before);
    seat_.reset();
    ASSERT_EQ(SeatHandle::Open(sim_.socket(), e.plug_id, 1000, &seat_), 0);
    const std::vector<uint8_t> expected = step.factory_after ? FactoryBlock(l.short_form) : saved;
    EXPECT_EQ(State().block, expected);
    EXPECT_EQ(FileBytes(eeprom_), expected);
    const BlockRead r = Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + static_cast<long>(r.length)), expected);
  }
  const SeatState s = State();
  EXPECT_EQ(s.counters.restarts, 1u);
  EXPECT_EQ(s.counters.defaults, 1u);
}

// A stalled seat answers nothing: every call times out within the handle's
// time-out, the control connection keeps working, and the handle works again
// once the stall is lifted.
TEST_P(ParamsTest, StalledSeatTimesOutThenRecovers) {
  ASSERT_EQ(control_->SetFault("s", {Fault::kStall, true, 0}), 0);
  const int64_t start = NowNs();
  std::vector<uint8_t> report;
  EXPECT_EQ(seat_->GetFeature(GetParam().feature_length, &report), ETIMEDOUT);
  Attributes a;
  EXPECT_EQ(seat_->GetAttributes(&a), ETIMEDOUT);
  const int64_t elapsed_ms = (NowNs() - start) / 1'000'000;
  EXPECT_GE(elapsed_ms, 2 * 300 - 20);
  EXPECT_LT(elapsed_ms, 2 * 300 + 1500);  // bounded, with room for a loaded machine
  ASSERT_EQ(control_->ClearFaults("s"), 0);
  ASSERT_EQ(seat_->GetAttributes(&a), 0);
  EXPECT_EQ(a.version, GetParam().firmware);
  EXPECT_TRUE(Read().ok);
}

// The unplug fault: the seat answers the given number of feature reports,
// then leaves at the next one, which fails with ENODEV; the fault is then
// off, so the seat plugged in again answers normally. Every report set on
// the seat is in its feature log, padded to the feature length.
TEST_P(ParamsTest, UnplugFaultLeavesInTheMiddleOfAnExchangeAndTheLogKeepsTheReports) {
  const Layout& l = GetParam();
  ASSERT_EQ(control_->SetFault("s", {Fault::kUnplug, true, 2}), 0);
  const std::vector<uint8_t> request = {0x00, 0xA5, 0xC5, 0x00, 0x00, 0x00};
  ASSERT_EQ(seat_->SetFeature(request), 0);
  std::vector<uint8_t> report;
  ASSERT_EQ(seat_->GetFeature(l.feature_length, &report), 0);  // the header
  EXPECT_EQ(seat_->GetFeature(l.feature_length, &report), ENODEV);
  SeatState s = State();
  EXPECT_FALSE(s.info.plugged);
  EXPECT_TRUE(s.faults.empty());
  std::vector<uint8_t> padded = request;
  padded.resize(l.feature_length, 0);
  ASSERT_EQ(s.feature_log.size(), 1u);
  EXPECT_EQ(s.feature_log[0], padded);

  ASSERT_EQ(control_->Plug("s"), 0);
  seat_ = sim_.OpenSeat("s", 300);
  ASSERT_NE(seat_, nullptr);
  EXPECT_TRUE(Read().ok);
  EXPECT_EQ(State().feature_log.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParamsTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tremmox::seatsim::testing
