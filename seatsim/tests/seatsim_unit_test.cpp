// The daemon's parts without a process: CRC, seat configuration, message
// decoding, the frame ring and the parameter protocol's timing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "device/frame_cipher.h"
#include "seatsim/daemon/crc16.h"
#include "seatsim/daemon/eeprom_file.h"
#include "seatsim/daemon/frame_recorder.h"
#include "seatsim/daemon/param_device.h"
#include "seatsim/daemon/seat_config.h"
#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {
namespace {

namespace proto = protocol;

// "123456789" is the standard CRC check string and 0x4B37 its CRC-16/MODBUS value; empty input
// returns the initial value 0xFFFF, and 24 and 14 zero bytes match the long and short block sizes.
TEST(Crc16Test, KnownValues) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16Modbus({reinterpret_cast<const uint8_t*>(text), 9}), 0x4B37);
  EXPECT_EQ(Crc16Modbus(std::vector<uint8_t>(24, 0)), 0xF77A);
  EXPECT_EQ(Crc16Modbus(std::vector<uint8_t>(14, 0)), 0x01AB);
  EXPECT_EQ(Crc16Modbus({}), 0xFFFF);
}

TEST(SeatConfigTest, SpecsSetKeysOrSayWhatIsWrong) {
  struct Case {
    const char* spec;
    bool ok;
  };
  // Refused specs cover a name with a hyphen, an empty name, a vendor above 16 bits, trailing
  // garbage after a number, a zero output length, an oversized feature length, string index 300, a
  // byte that is not valid UTF-8, zero frames, an unknown key and a key without a value; an empty
  // spec is accepted.
  const Case cases[] = {
      {"name=left,vendor=0x1111,product=4660,version=0x0222", true},
      {"output-length=10,feature-length=64,input-length=0", true},
      {"string5=Ab ,string6= Жё", true},
      {"restart-delay-ms=0,frames=10", true},
      {"", true},
      {"name=bad-name", false},
      {"name=", false},
      {"vendor=0x10000", false},
      {"vendor=12x", false},
      {"output-length=0", false},
      {"feature-length=5000", false},
      {"string300=x", false},
      {"string5=\xff", false},
      {"frames=0", false},
      {"colour=red", false},
      {"version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    SeatConfig seat = DefaultSeat(0);
    const std::string err = ApplySeatSpec(&seat, c.spec);
    // ApplySeatSpec returns an empty string on success and a message naming the problem otherwise.
    EXPECT_EQ(err.empty(), c.ok) << err;
  }
  SeatConfig seat = DefaultSeat(2);
  // Keys not in the spec keep DefaultSeat's values, so the name stays "seat2"; string values lose
  // their surrounding spaces.
  ASSERT_EQ(ApplySeatSpec(&seat, "vendor=0x1111,string5=Ab ,string6= Жё"), "");
  EXPECT_EQ(seat.name, "seat2");
  EXPECT_EQ(seat.vendor, 0x1111);
  EXPECT_EQ(seat.strings[5], u"Ab");
  EXPECT_EQ(seat.strings[6], u"Жё");
}

TEST(SeatConfigTest, FileSectionsMakeSeatsAndErrorsNameTheLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("seatsim-cfg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "good.conf").string();
  // A bracketed section starts a seat named after it, '#' lines and blank lines are skipped, and
  // spaces around '=' are allowed.
  std::ofstream(good) << "# two seats\n[left]\nversion = 0x0222\n\n[right]\noutput-length = 8\n";
  std::vector<SeatConfig> seats;
  ASSERT_EQ(LoadSeatConfigFile(good, &seats), "");
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].name, "left");
  EXPECT_EQ(seats[0].version, 0x0222);
  EXPECT_EQ(seats[1].output_length, 8);
  EXPECT_EQ(seats[1].strings[6], u"000002");
  EXPECT_EQ(ValidateSeats(seats), "");

  const std::string bad = (dir / "bad.conf").string();
  std::ofstream(bad) << "[left]\nversion = 0x0222\nnoise\n";
  std::vector<SeatConfig> none;
  EXPECT_EQ(LoadSeatConfigFile(bad, &none), bad + ":3: expected key = value");
  EXPECT_TRUE(none.empty());

  // Appending a copy of "left" gives two seats with one name, which ValidateSeats must refuse.
  seats.push_back(seats[0]);
  EXPECT_NE(ValidateSeats(seats), "");
  std::filesystem::remove_all(dir);
}

// Every payload, cut short or with a byte too many, is refused.
TEST(ProtocolTest, DecodersRefuseTruncatedAndTrailingBytes) {
  // Every field is filled so that each part of the encoding, including the lists, yields bytes a
  // truncation can cut.
  proto::SeatState state;
  state.info = {"seat0", "seat0-1-1", true, {1, 2, 3}, {4, 5, 6}};
  state.block = {1, 2, 3};
  state.faults = {{proto::Fault::kStall, 3}};
  proto::FramesPage page;
  page.frames.resize(2);
  page.next_seq = 3;

  struct Case {
    const char* what;
    std::function<void(proto::Writer&)> encode;
    std::function<bool(std::span<const uint8_t>)> decode;
  };
  const Case cases[] = {
      {"seat list", [&](proto::Writer& w) { proto::EncodeSeatList(w, {state.info, state.info}); },
       [](auto p) { std::vector<proto::SeatInfo> v; return proto::DecodeSeatList(p, &v); }},
      {"seat state", [&](proto::Writer& w) { proto::EncodeSeatState(w, state); },
       [](auto p) { proto::SeatState s; return proto::DecodeSeatState(p, &s); }},
      {"frames page", [&](proto::Writer& w) { proto::EncodeFramesPage(w, page); },
       [](auto p) { proto::FramesPage f; return proto::DecodeFramesPage(p, &f); }},
      {"plug event", [](proto::Writer& w) { proto::EncodePlugEvent(w, {proto::PlugKind::kRemoved, "a", "b"}); },
       [](auto p) { proto::PlugEvent e; return proto::DecodePlugEvent(p, &e); }},
      {"set fault", [](proto::Writer& w) { proto::EncodeSetFault(w, "s", {proto::Fault::kWrongCrc, true, 2}); },
       [](auto p) { std::string s; proto::FaultSetting f; return proto::DecodeSetFault(p, &s, &f); }},
      {"units", [](proto::Writer& w) { proto::EncodeUnits(w, u"Жё"); },
       [](auto p) { std::u16string u; return proto::DecodeUnits(p, &u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    proto::Writer w(&bytes);
    c.encode(w);
    EXPECT_TRUE(c.decode(bytes));
    // Every proper prefix, down to zero bytes, must fail; then a single trailing zero must fail
    // too.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(c.decode(std::span(bytes).first(n))) << n;
    bytes.push_back(0);
    EXPECT_FALSE(c.decode(bytes));
  }
}

TEST(ProtocolTest, RoundTripKeepsEveryField) {
  proto::SeatState in;
  in.info = {"back", "back-ab-7", true, {0x231D, 0x2002, 0x0222}, {3, 8, 9}};
  in.block = {9, 8, 7};
  in.test_block = {1};
  // Counters are filled in positional order, so restarts is the seventh value and defaults the
  // eighth.
  in.counters = {1, 2, 3, 4, 5, 6, 7, 8};
  in.faults = {{proto::Fault::kNoAnswer, 0}, {proto::Fault::kOversizeBlock, 4}};
  std::vector<uint8_t> bytes;
  proto::Writer w(&bytes);
  proto::EncodeSeatState(w, in);
  proto::SeatState out;
  ASSERT_TRUE(proto::DecodeSeatState(bytes, &out));
  EXPECT_EQ(out.info.plug_id, "back-ab-7");
  EXPECT_EQ(out.info.attributes.version, 0x0222);
  EXPECT_EQ(out.info.caps.feature, 9);
  EXPECT_EQ(out.block, in.block);
  EXPECT_EQ(out.test_block, in.test_block);
  EXPECT_EQ(out.counters.restarts, 7u);
  EXPECT_EQ(out.counters.defaults, 8u);
  ASSERT_EQ(out.faults.size(), 2u);
  EXPECT_EQ(out.faults[1].fault, proto::Fault::kOversizeBlock);
  EXPECT_EQ(out.faults[1].remaining, 4u);
}

TEST(ProtocolTest, FrameSizeBoundsTheStream) {
  std::vector<uint8_t> m;
  proto::BeginRequest(&m, proto::Op::kListSeats, 1);
  proto::EndMessage(&m);
  // FrameSize gives the whole message length once complete, 0 while more bytes are needed,
  // including before the 4-byte length is in, and -1 when the stream cannot be valid.
  EXPECT_EQ(proto::FrameSize(m), static_cast<long>(m.size()));
  EXPECT_EQ(proto::FrameSize(std::span(m).first(m.size() - 1)), 0);
  EXPECT_EQ(proto::FrameSize(std::span(m).first(3)), 0);
  const std::vector<uint8_t> huge = {0x01, 0x00, 0x01, 0x00};  // 65537
  EXPECT_EQ(proto::FrameSize(huge), -1);
  // This announces a 2-byte body that has fully arrived; it is refused with -1 rather than waited
  // on.
  const std::vector<uint8_t> tiny = {0x02, 0x00, 0x00, 0x00, 1, 0};
  EXPECT_EQ(proto::FrameSize(tiny), -1);
}

TEST(FaultNamesTest, EveryFaultHasAName) {
  // Fault numbers run from 1 to kFaultCount, and each name must map back to its own fault.
  for (uint8_t i = 1; i <= proto::kFaultCount; ++i) {
    const auto f = static_cast<proto::Fault>(i);
    EXPECT_EQ(proto::FaultFromName(proto::FaultName(f)), f);
  }
  EXPECT_FALSE(proto::FaultFromName("melt").has_value());
}

TEST(FrameRecorderTest, RingDropsOldestAndPagesBySequence) {
  // Six frames go into a ring of four: sequences 1 to 6 are assigned, 1 and 2 are dropped, and the
  // query starts at oldest_seq 3.
  FrameRecorder rec(4);
  for (uint8_t i = 1; i <= 6; ++i) {
    const device::Frame wire = device::EncipherFrame({0, i, 0, 0, 0, 0, 0, 0, 0});
    rec.Record(wire, 1000u * i);
  }
  EXPECT_EQ(rec.total(), 6u);
  proto::FramesPage page = rec.Query(0, 100);
  EXPECT_EQ(page.oldest_seq, 3u);
  ASSERT_EQ(page.frames.size(), 4u);
  EXPECT_EQ(page.frames[0].seq, 3u);
  // Zone(1) gives back the value written to plain byte 1, which for frame 3 was 3.
  EXPECT_EQ(page.frames[0].Zone(1), 3);
  EXPECT_EQ(page.frames[3].time_ns, 6000u);
  // next_seq is one past the last frame returned: 7 after the full page, and 6 after Query(4, 2)
  // returns frames 4 and 5.
  EXPECT_EQ(page.next_seq, 7u);
  page = rec.Query(4, 2);
  ASSERT_EQ(page.frames.size(), 2u);
  EXPECT_EQ(page.frames[1].seq, 5u);
  EXPECT_EQ(page.next_seq, 6u);
  EXPECT_TRUE(rec.Query(7, 10).frames.empty());
  EXPECT_EQ(rec.Latest()->Zone(1), 6);
}

// A block write that stops half-way is dropped after a pause, so that the
// seat does not take the host's next read request for block data.
TEST(ParamDeviceTest, AbandonedWriteIsDroppedAfterAPause) {
  // A long-layout device with 9-byte feature reports: the header announces a 24-byte save, more
  // than the one data report that follows.
  ParamDevice dev(false, 9, FactoryBlock(false));
  const AnswerFaults none;
  std::vector<uint8_t> header = {0, 0xA5, 0x87, 24, 0, 0, 0, 0x12, 0x34};
  std::vector<uint8_t> request = {0, 0xA5, 0xC5, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> data(9, 0);
  EXPECT_EQ(dev.SetFeature(header, 0, none), ParamDevice::Event::kNone);
  EXPECT_EQ(dev.SetFeature(data, 10, none), ParamDevice::Event::kNone);
  // Within the pause the request is taken as the second data report.
  EXPECT_EQ(dev.SetFeature(request, 10 + kWriteGapMs, none), ParamDevice::Event::kNone);
  // After it, it is a request again.
  EXPECT_EQ(dev.SetFeature(request, 20 + 2 * kWriteGapMs + 1, none), ParamDevice::Event::kReadAnswered);
  EXPECT_EQ(dev.GetFeature()[1], 0x5A);
  // The unfinished save never touched the stored block.
  EXPECT_EQ(dev.block(), FactoryBlock(false));
}

TEST(ParamDeviceTest, SaveAtAnOffsetKeepsTheLayoutLength) {
  // A short-layout device with 8-byte reports; the header asks to save 3 bytes at offset 12 with
  // the CRC of those 3 bytes, and one data report carries them.
  ParamDevice dev(true, 8, FactoryBlock(true));
  const std::vector<uint8_t> part = {0xAA, 0xBB, 0xCC};
  const uint16_t crc = Crc16Modbus(part);
  const std::vector<uint8_t> header = {0, 0xA5, 0x87, 3, 12, 0, static_cast<uint8_t>(crc),
                                       static_cast<uint8_t>(crc >> 8)};
  EXPECT_EQ(dev.SetFeature(header, 0, {}), ParamDevice::Event::kNone);
  EXPECT_EQ(dev.SetFeature(std::vector<uint8_t>{0, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0}, 1, {}),
            ParamDevice::Event::kSaved);
  // The block stays at the short layout's 14 bytes, so only 0xAA and 0xBB land in bytes 12 and 13.
  ASSERT_EQ(dev.block().size(), kShortBlockBytes);
  EXPECT_EQ(dev.block()[12], 0xAA);
  EXPECT_EQ(dev.block()[13], 0xBB);
  std::vector<uint8_t> sealed = dev.block();
  SealBlock(&sealed);
  // Sealing the stored block again changes nothing, so the device keeps it already sealed.
  EXPECT_EQ(sealed, dev.block());
}

TEST(EepromFileTest, DamagedFilesAreRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("seatsim-ee-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "e.bin").string();
  std::vector<uint8_t> block;
  std::string error;
  // A file that does not exist fails with the error text "missing".
  EXPECT_FALSE(LoadEeprom(path, 24, &block, &error));
  EXPECT_EQ(error, "missing");

  const std::vector<uint8_t> good = FactoryBlock(false);
  ASSERT_EQ(SaveEeprom(path, good), "");
  ASSERT_TRUE(LoadEeprom(path, 24, &block, &error));
  EXPECT_EQ(block, good);
  // A 24-byte file does not load when the caller expects the short layout's 14 bytes.
  EXPECT_FALSE(LoadEeprom(path, 14, &block, &error));  // wrong layout

  std::vector<uint8_t> bad = good;
  // Flipping one bit in byte 5 makes the stored CRC no longer match, so the load fails and leaves
  // the cleared block empty.
  bad[5] ^= 1;
  ASSERT_EQ(SaveEeprom(path, bad), "");
  block.clear();
  EXPECT_FALSE(LoadEeprom(path, 24, &block, &error));
  EXPECT_TRUE(block.empty());
  // Saving into a directory that does not exist returns a non-empty error instead of creating it.
  EXPECT_EQ(SaveEeprom((dir / "no/such/dir/e.bin").string(), good).empty(), false);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tremmox::seatsim
