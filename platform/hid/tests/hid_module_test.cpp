// libtremmox-hid.so loaded by name and bound with dlsym, as the library and
// the panel bind it, against a real tremmox-seatsim process on a socket of
// the test's own.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/tests/module_binding.h"
#include "platform/hid/tests/simulator_process.h"
#include "seatsim/client/seatsim_client.h"

namespace tremmox::hid::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The two seats the simulator plays: a seat with the short parameter block
// and 9-byte reports, and one of the other accepted pairs with 8-byte output
// and 64-byte feature reports.
constexpr char kSeatA[] =
    "name=a,vendor=0x231D,product=0x2002,version=0x0222,output-length=9,feature-length=9,"
    "string5=ABCD,string6=1234";
constexpr char kSeatB[] =
    "name=b,vendor=0x16C0,product=0x0125,version=0x0100,output-length=8,feature-length=64,"
    "string5=SEAT,string6=B-02";

// Whole milliseconds since `since`, truncated, on the steady clock, so the timing bounds below
// cannot be moved by changes to the wall clock.
int64_t ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// True only when poll reports the one descriptor ready with POLLIN; a timeout, a poll error or a
// wake with only POLLHUP/POLLERR gives false, and a timeout of 0 makes it a check that does not
// wait.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

// CRC over `size` bytes with initial value 0xFFFF, the reflected polynomial 0xA001 and no final
// xor, one bit at a time from the low end; for a single byte 0x00 the first step sees 0xFFFF with
// its low bit set and gives 0x7FFF ^ 0xA001 = 0xDFFE, and empty input returns 0xFFFF unchanged.
uint16_t Crc16Modbus(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Each test gets its own temporary directory and socket path, and the simulator runs only once a
// test calls StartSimulator, so tests without it see no virtual seat at all.
class HidModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every call below goes through hid_'s bound functions, so a load or dlsym failure stops the
    // test here with the binding's own message.
    ASSERT_TRUE(hid_->error.empty()) << hid_->error;
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and is
    // read back as the directory's name.
    char pattern[] = "/tmp/tremmox-hid-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    socket_ = dir_ + "/seatsim.sock";
    // Set before any test body runs, so calls that take no path, such as enumeration and the
    // monitor, look at this test's socket; overwrite 1 replaces a value left by an earlier test.
    ASSERT_EQ(setenv("TREMMOX_SEATSIM_SOCKET", socket_.c_str(), 1), 0);
  }

  void TearDown() override {
    // The control connection is dropped before the simulator is killed, and the directory, socket
    // included, is removed last.
    control_.reset();
    sim_.Kill();
    std::filesystem::remove_all(dir_);
  }

  void StartSimulator() {
    // A control client from an earlier simulator is dropped so that the next Control() connects to
    // the new process.
    control_.reset();
    // Start returns an empty string on success and otherwise the reason, which the assertion
    // prints.
    ASSERT_EQ(sim_.Start(socket_, {kSeatA, kSeatB}), "");
  }

  seatsim::ControlClient& Control() {
    // Connects on first use and keeps the connection until StartSimulator or TearDown resets it.
    if (!control_) {
      EXPECT_EQ(seatsim::ControlClient::Connect(socket_, 1000, &control_), 0);
    }
    return *control_;
  }

  // The path of seat `name` under its current plug, as the module names it.
  std::string PathOf(const std::string& name) {
    // The plug id changes on every replug, so callers ask again after Plug or Restart instead of
    // keeping an old path; an unplugged seat records a failure and yields an empty string.
    std::vector<seatsim::SeatInfo> seats;
    EXPECT_EQ(Control().ListSeats(&seats), 0);
    for (const auto& seat : seats)
      if (seat.name == name && seat.plugged) return "seatsim:" + socket_ + "#" + seat.plug_id;
    ADD_FAILURE() << "seat " << name << " is not plugged";
    return {};
  }

  // Virtual seats of one enumeration (real devices, if the machine has any,
  // are left out).
  std::vector<std::string> VirtualPaths() {
    std::vector<std::string> paths;
    TmHidDeviceList* list = hid_->TmHid_EnumeratePresent();
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return paths;
    for (uint32_t i = 0; i < hid_->TmHid_DeviceListCount(list); ++i) {
      const std::string path = hid_->TmHid_DeviceListPath(list, i);
      // rfind with position 0 is a prefix test: only paths starting with "seatsim:" are kept.
      if (path.rfind("seatsim:", 0) == 0) paths.push_back(path);
    }
    // The paths were copied into std::string before the list is freed.
    hid_->TmHid_FreeDeviceList(list);
    return paths;
  }

  std::vector<seatsim::FrameRecord> Frames(const std::string& seat) {
    std::vector<seatsim::FrameRecord> frames;
    // Returns every frame the seat has recorded so far, so counts grow over a test: 1 after the
    // first write and still 1 after later refused writes.
    EXPECT_EQ(Control().AllFrames(seat, 0, &frames), 0);
    return frames;
  }

  // Takes changes until `count` arrived or 3 s passed.
  std::vector<TmHidChange> TakeChanges(TmHidMonitor* monitor, size_t count) {
    std::vector<TmHidChange> changes;
    const auto start = Clock::now();
    // Polls in 100 ms slices so the 3 s deadline is checked regularly; on timeout fewer than
    // `count` changes come back and the caller's size assertion fails.
    while (changes.size() < count && ElapsedMs(start) < 3000) {
      if (!WaitReadable(hid_->TmHid_MonitorFd(monitor), 100)) continue;
      TmHidChange change{};
      // One readable wake can carry several changes, so MonitorNext is drained while it returns 1.
      while (changes.size() < count && hid_->TmHid_MonitorNext(monitor, &change) == 1)
        changes.push_back(change);
    }
    return changes;
  }

  // Waits for the monitor's next change and checks it is `kind` of `path`.
  void ExpectNextChange(TmHidMonitor* monitor, TmHidChangeKind kind, const std::string& path) {
    const auto changes = TakeChanges(monitor, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, kind);
    EXPECT_EQ(changes[0].path, path);
  }

  // Points at whatever LoadedModule returns; its error string is checked in SetUp before any call.
  ModuleBinding* const hid_ = &LoadedModule();
  std::string dir_;
  std::string socket_;
  SimulatorProcess sim_;
  std::unique_ptr<seatsim::ControlClient> control_;
};

TEST_F(HidModule, WithoutSimulatorEnumerationListsNoVirtualSeatAndReturnsAtOnce) {
  const auto start = Clock::now();
  EXPECT_TRUE(VirtualPaths().empty());
  // With no simulator listening, enumeration must give up quickly instead of waiting on the
  // socket.
  EXPECT_LT(ElapsedMs(start), 500);

  // A well-formed seat path with no simulator behind it is refused as not found.
  EXPECT_EQ(hid_->TmHid_Open(("seatsim:" + socket_ + "#1").c_str()), nullptr);
  EXPECT_EQ(hid_->TmHid_LastError(), ENOENT);
}

// One row per seat, mirroring the fields of kSeatA and kSeatB.
struct SeatExpectation {
  const char* name;
  uint16_t vendor, product, version;
  uint16_t output, feature;
  std::u16string string5, string6;
};

TEST_F(HidModule, EnumeratesSeatsInOrderWithTheirAttributesCapsAndStrings) {
  StartSimulator();
  const SeatExpectation seats[] = {
      {"a", 0x231D, 0x2002, 0x0222, 9, 9, u"ABCD", u"1234"},
      {"b", 0x16C0, 0x0125, 0x0100, 8, 64, u"SEAT", u"B-02"},
  };
  // Enumeration order follows the simulator's seat order, a before b.
  ASSERT_EQ(VirtualPaths(), (std::vector<std::string>{PathOf("a"), PathOf("b")}));

  for (const auto& seat : seats) {
    SCOPED_TRACE(seat.name);
    TmHidDevice* device = hid_->TmHid_Open(PathOf(seat.name).c_str());
    ASSERT_NE(device, nullptr) << hid_->TmHid_LastError();

    HIDD_ATTRIBUTES attributes{};
    // Size must hold the full structure size; Size 0 is refused with EINVAL in
    // BadArgumentsAreRefusedWithAReason.
    attributes.Size = sizeof attributes;
    ASSERT_EQ(hid_->HidD_GetAttributes(device, &attributes), 1);
    EXPECT_EQ(attributes.VendorID, seat.vendor);
    EXPECT_EQ(attributes.ProductID, seat.product);
    EXPECT_EQ(attributes.VersionNumber, seat.version);

    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_EQ(hid_->HidD_GetPreparsedData(device, &data), 1);
    HIDP_CAPS caps{};
    EXPECT_EQ(hid_->HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.OutputReportByteLength, seat.output);
    EXPECT_EQ(caps.FeatureReportByteLength, seat.feature);
    // Preparsed data from GetPreparsedData is released with FreePreparsedData, which returns 1 for
    // a block it handed out.
    EXPECT_EQ(hid_->HidD_FreePreparsedData(data), 1);

    for (const auto& [index, expected] : {std::pair{5u, seat.string5}, std::pair{6u, seat.string6}}) {
      char16_t text[256];
      // The length is in bytes: sizeof text is 512 for 256 UTF-16 units.
      ASSERT_EQ(hid_->HidD_GetIndexedString(device, index, text, sizeof text), 1) << index;
      EXPECT_EQ(std::u16string(text), expected);
    }
    hid_->TmHid_Close(device);
  }
}

TEST_F(HidModule, ASnapshotTellsEachSeatsIdentityWithoutOpeningIt) {
  StartSimulator();
  TmHidDeviceList* list = hid_->TmHid_EnumeratePresent();
  ASSERT_NE(list, nullptr);
  const uint32_t count = hid_->TmHid_DeviceListCount(list);
  std::vector<std::string> identities;
  for (uint32_t i = 0; i < count; ++i) {
    if (std::string(hid_->TmHid_DeviceListPath(list, i)).rfind("seatsim:", 0) != 0) continue;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    ASSERT_EQ(hid_->TmHid_DeviceListAttributes(list, i, &attributes), 1) << i;
    char text[16];
    // For seat a this gives "231D:2002 0222": vendor, product and version, each as four hex
    // digits.
    std::snprintf(text, sizeof text, "%04X:%04X %04X", attributes.VendorID, attributes.ProductID,
                  attributes.VersionNumber);
    identities.push_back(text);
  }
  EXPECT_EQ(identities, (std::vector<std::string>{"231D:2002 0222", "16C0:0125 0100"}));

  // Refusals leave the output as it was.
  struct Refusal {
    const char* what;
    const TmHidDeviceList* list;
    uint32_t index;
    uint32_t size;
  };
  // Three refusals: no list, an index equal to the count, and a Size one byte short of the
  // structure; VendorID is preset to 0xABCD so any write into the output would show.
  for (const Refusal& r : {Refusal{"no list", nullptr, 0, sizeof(HIDD_ATTRIBUTES)},
                           Refusal{"past the end", list, count, sizeof(HIDD_ATTRIBUTES)},
                           Refusal{"Size too small", list, 0, sizeof(HIDD_ATTRIBUTES) - 1}}) {
    SCOPED_TRACE(r.what);
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = r.size;
    attributes.VendorID = 0xABCD;
    EXPECT_EQ(hid_->TmHid_DeviceListAttributes(r.list, r.index, &attributes), 0);
    EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
    EXPECT_EQ(attributes.VendorID, 0xABCD);
  }
  // A null output is refused with the same reason.
  EXPECT_EQ(hid_->TmHid_DeviceListAttributes(list, 0, nullptr), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
  hid_->TmHid_FreeDeviceList(list);
}

TEST_F(HidModule, IndexedStringNeedsRoomForItsTerminatorAndMissingOnesAreNotFound) {
  StartSimulator();
  TmHidDevice* device = hid_->TmHid_Open(PathOf("a").c_str());
  ASSERT_NE(device, nullptr);
  // 8 UTF-16 units, so sizeof text is 16 bytes.
  char16_t text[8];
  std::fill(std::begin(text), std::end(text), u'#');
  // "ABCD" and its terminator take 10 bytes.
  EXPECT_EQ(hid_->HidD_GetIndexedString(device, 5, text, 8), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EMSGSIZE);
  EXPECT_EQ(text[0], u'#');
  // Exactly the 10 bytes "ABCD" needs with its terminator are accepted, while 8 were refused with
  // the buffer untouched.
  EXPECT_EQ(hid_->HidD_GetIndexedString(device, 5, text, 10), 1);
  EXPECT_EQ(std::u16string(text), u"ABCD");

  // Seat a has strings 5 and 6 only, so index 7 is not found.
  EXPECT_EQ(hid_->HidD_GetIndexedString(device, 7, text, sizeof text), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENOENT);
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, WrittenReportsReachTheSeatByteForByte) {
  StartSimulator();
  TmHidDevice* device = hid_->TmHid_Open(PathOf("a").c_str());
  ASSERT_NE(device, nullptr);

  // Byte 0 is report identifier 0, followed by 8 payload bytes: 9 in all, seat a's output length.
  const Bytes report = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // Preset to 99 so the test shows the module writes the count, both on success (9) and on refusal
  // (0).
  uint32_t written = 99;
  ASSERT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 1) << hid_->TmHid_LastError();
  EXPECT_EQ(written, 9u);
  const auto frames = Frames("a");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].length, 9);
  // The wire bytes include the identifier byte, compared as they were sent.
  EXPECT_EQ(Bytes(frames[0].wire.begin(), frames[0].wire.end()), report);

  // The seat takes only reports of its length with identifier 0.
  written = 99;
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 8, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EMSGSIZE);
  EXPECT_EQ(written, 0u);
  Bytes numbered = report;
  numbered[0] = 1;
  EXPECT_EQ(hid_->TmHid_Write(device, numbered.data(), 9, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
  // Still one frame: neither refused write reached the seat.
  EXPECT_EQ(Frames("a").size(), 1u);

  // A success does not clear the last failure's reason.
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 1);
  // Callers must go by the return value, since LastError still holds the EINVAL of the earlier
  // refusal.
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, FeatureReportsCarryAParameterBlockReadBothWays) {
  StartSimulator();
  // Seat b: long block layout, 64-byte feature reports.
  TmHidDevice* device = hid_->TmHid_Open(PathOf("b").c_str());
  ASSERT_NE(device, nullptr);

  Bytes request(64, 0);
  request[1] = 0xA5;
  request[2] = 0xC5;
  // The request is report identifier 0 with two bytes set after it; its reply comes back through
  // the next GetFeature.
  ASSERT_EQ(hid_->HidD_SetFeature(device, request.data(), 64), 1) << hid_->TmHid_LastError();

  // Everything but the identifier is filled with 0xEE, so a byte the module did not fill would
  // stand out.
  Bytes header(64, 0xEE);
  header[0] = 0;
  ASSERT_EQ(hid_->HidD_GetFeature(device, header.data(), 64), 1) << hid_->TmHid_LastError();
  EXPECT_EQ(header[0], 0x00);
  EXPECT_EQ(header[1], 0x5A);
  // The length is little-endian in bytes 3 and 4: header[3] = 24 and header[4] = 0 give 24.
  const size_t length = header[3] | (header[4] << 8);
  ASSERT_EQ(length, 24u);
  // The CRC is little-endian in bytes 7 and 8.
  const uint16_t crc = static_cast<uint16_t>(header[7] | (header[8] << 8));

  Bytes data(64, 0);
  ASSERT_EQ(hid_->HidD_GetFeature(device, data.data(), 64), 1);
  // The CRC covers the `length` bytes after the identifier byte, here data[1] to data[24].
  EXPECT_EQ(Crc16Modbus(data.data() + 1, length), crc);

  // Too short for the seat's reports, or a report identifier the seat does
  // not use: refused, and the buffer is left as it was.
  Bytes small(8, 0x33);
  small[0] = 0;
  EXPECT_EQ(hid_->HidD_GetFeature(device, small.data(), 8), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EMSGSIZE);
  // small[1] still holds 0x33, so the refused call wrote nothing.
  EXPECT_EQ(small[1], 0x33);
  Bytes numbered(64, 0);
  numbered[0] = 2;
  EXPECT_EQ(hid_->HidD_GetFeature(device, numbered.data(), 64), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, TwoHandlesHereAndOneInAnotherProcessShareTheSeat) {
  StartSimulator();
  const std::string path = PathOf("a");
  TmHidDevice* first = hid_->TmHid_Open(path.c_str());
  TmHidDevice* second = hid_->TmHid_Open(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // 9-byte reports for seat a, with a marker in byte 1 that tells the recorded frames apart.
  auto frame = [](uint8_t marker) { return Bytes{0, marker, 0, 0, 0, 0, 0, 0, 0}; };
  uint32_t written = 0;
  ASSERT_EQ(hid_->TmHid_Write(first, frame(1).data(), 9, &written), 1);
  ASSERT_EQ(hid_->TmHid_Write(second, frame(2).data(), 9, &written), 1);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child inherits the loaded module and opens its own handle; TmHid_Close accepts null, so it
  // runs even when the open failed, and _exit skips the test runner's exit handlers in the child.
  if (child == 0) {
    // Another process: its own handle while both of ours stay open.
    TmHidDevice* device = hid_->TmHid_Open(path.c_str());
    uint32_t n = 0;
    const bool ok = device != nullptr && hid_->TmHid_Write(device, frame(3).data(), 9, &n) == 1;
    hid_->TmHid_Close(device);
    _exit(ok && n == 9 ? 0 : 1);
  }
  int status = -1;
  // Waiting for the child before frame 4 is written fixes the order in which the seat records
  // frames 3 and 4.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  hid_->TmHid_Close(first);
  // Closing the first handle must not affect the second one on the same seat.
  ASSERT_EQ(hid_->TmHid_Write(second, frame(4).data(), 9, &written), 1);
  hid_->TmHid_Close(second);

  std::vector<uint8_t> markers;
  for (const auto& f : Frames("a")) markers.push_back(f.wire[1]);
  // Markers 1 to 4 in send order show that all three handles reached the one seat and that each
  // frame was recorded once.
  EXPECT_EQ(markers, (Bytes{1, 2, 3, 4}));
}

TEST_F(HidModule, CallsOnOneHandleFromSeveralThreadsAreSerialised) {
  StartSimulator();
  TmHidDevice* device = hid_->TmHid_Open(PathOf("b").c_str());
  ASSERT_NE(device, nullptr);
  constexpr int kPerThread = 200;
  // Each thread counts into its own slot, so the counters are not shared between threads and are
  // read only after both joins.
  int failures[2] = {0, 0};
  auto run = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      // Seat b's output length is 8; byte 1 marks the sending thread as 1 or 2.
      const Bytes report = {0, static_cast<uint8_t>(thread + 1), 0, 0, 0, 0, 0, 0};
      uint32_t written = 0;
      if (hid_->TmHid_Write(device, report.data(), 8, &written) != 1 || written != 8)
        ++failures[thread];
      // Interleave a different exchange, whose answer must not be taken for
      // the other thread's.
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof attributes;
      // 0x0125 is seat b's product, so a reply to the other thread's exchange would not pass here.
      if (hid_->HidD_GetAttributes(device, &attributes) != 1 || attributes.ProductID != 0x0125)
        ++failures[thread];
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  int per_thread[2] = {0, 0};
  for (const auto& f : Frames("b"))
    if (f.wire[1] == 1 || f.wire[1] == 2) ++per_thread[f.wire[1] - 1];
  EXPECT_EQ(per_thread[0], kPerThread);
  EXPECT_EQ(per_thread[1], kPerThread);
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, MonitorReportsUnplugAndReplugAndOldHandlesStayGone) {
  StartSimulator();
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();
  const int fd = hid_->TmHid_MonitorFd(monitor);
  ASSERT_GE(fd, 0);
  TmHidChange change{};
  // At opening nothing is queued, so MonitorNext returns 0.
  EXPECT_EQ(hid_->TmHid_MonitorNext(monitor, &change), 0);

  const std::string old_path = PathOf("a");
  TmHidDevice* old_handle = hid_->TmHid_Open(old_path.c_str());
  ASSERT_NE(old_handle, nullptr);

  ASSERT_EQ(Control().Unplug("a"), 0);
  auto changes = TakeChanges(monitor, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, TMHID_REMOVED);
  EXPECT_STREQ(changes[0].path, old_path.c_str());
  // After the removal only seat b is enumerated.
  EXPECT_EQ(VirtualPaths(), std::vector<std::string>{PathOf("b")});

  const Bytes report(9, 0);
  uint32_t written = 0;
  EXPECT_EQ(hid_->TmHid_Write(old_handle, report.data(), 9, &written), 0);
  // A handle to a removed seat fails with ENODEV instead of being refused as not found.
  EXPECT_EQ(hid_->TmHid_LastError(), ENODEV);

  ASSERT_EQ(Control().Plug("a"), 0);
  changes = TakeChanges(monitor, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, TMHID_ARRIVED);
  const std::string new_path = changes[0].path;
  // A replug gives a new plug id and therefore a new path, which PathOf now returns.
  EXPECT_NE(new_path, old_path);
  EXPECT_EQ(new_path, PathOf("a"));

  // Back in, but under a new plug: the old handle never works again.
  EXPECT_EQ(hid_->TmHid_Write(old_handle, report.data(), 9, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENODEV);
  TmHidDevice* new_handle = hid_->TmHid_Open(new_path.c_str());
  ASSERT_NE(new_handle, nullptr);
  EXPECT_EQ(hid_->TmHid_Write(new_handle, report.data(), 9, &written), 1);

  hid_->TmHid_Close(new_handle);
  // The old handle is still closed, even though every call on it has failed since the unplug.
  hid_->TmHid_Close(old_handle);
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, MonitorStaysReadableWhileChangesWait) {
  StartSimulator();
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr);
  const int fd = hid_->TmHid_MonitorFd(monitor);
  const std::string path_a = PathOf("a");
  const std::string path_b = PathOf("b");
  // Both events are on the monitor's socket before it reads any of them, so
  // the first read takes both.
  ASSERT_EQ(Control().Unplug("a"), 0);
  ASSERT_EQ(Control().Unplug("b"), 0);
  ASSERT_TRUE(WaitReadable(fd, 3000));

  TmHidChange change{};
  // Changes come out in the order they happened, a before b.
  ASSERT_EQ(hid_->TmHid_MonitorNext(monitor, &change), 1);
  EXPECT_STREQ(change.path, path_a.c_str());
  // The descriptor must stay readable while a change is still queued inside the monitor, or a
  // caller polling it would never fetch the second one.
  ASSERT_TRUE(WaitReadable(fd, 1000)) << "the second change is waiting";
  ASSERT_EQ(hid_->TmHid_MonitorNext(monitor, &change), 1);
  EXPECT_STREQ(change.path, path_b.c_str());
  EXPECT_EQ(change.kind, TMHID_REMOVED);

  EXPECT_EQ(hid_->TmHid_MonitorNext(monitor, &change), 0);
  // Once the queue is drained, the descriptor is no longer readable; timeout 0 checks without
  // waiting.
  EXPECT_FALSE(WaitReadable(fd, 0));
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, MonitorFollowsASimulatorThatStartsLaterAndOneThatDies) {
  // The monitor is opened before any simulator exists and must notice one that starts later.
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();

  StartSimulator();
  auto arrived = TakeChanges(monitor, 2);
  ASSERT_EQ(arrived.size(), 2u);
  std::vector<std::string> paths;
  for (const auto& change : arrived) {
    EXPECT_EQ(change.kind, TMHID_ARRIVED);
    paths.push_back(change.path);
  }
  // Arrivals come in the same order as enumeration.
  EXPECT_EQ(paths, VirtualPaths());

  sim_.Kill();
  auto removed = TakeChanges(monitor, 2);
  ASSERT_EQ(removed.size(), 2u);
  for (const auto& change : removed) EXPECT_EQ(change.kind, TMHID_REMOVED);
  // Killing the simulator removes both seats, under the same paths and in the same order as they
  // arrived.
  EXPECT_EQ((std::vector<std::string>{removed[0].path, removed[1].path}), paths);
  hid_->TmHid_MonitorClose(monitor);
}

// The change monitor's contract, sentence by sentence (hid_services.h).

TEST_F(HidModule, MonitorReportsOnlyChangesAfterItOpened) {
  StartSimulator();
  const std::string path_b = PathOf("b");
  ASSERT_EQ(Control().Unplug("a"), 0);  // before the monitor: not reported
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();
  ASSERT_EQ(Control().Unplug("b"), 0);

  // b, present at the opening, did not arrive; a's removal is lost.
  ExpectNextChange(monitor, TMHID_REMOVED, path_b);
  TmHidChange more{};
  // Nothing else is queued: neither an arrival for b nor a's earlier removal.
  EXPECT_EQ(hid_->TmHid_MonitorNext(monitor, &more), 0);
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, AnArrivalBetweenOpeningTheMonitorAndEnumeratingIsInBoth) {
  StartSimulator();
  ASSERT_EQ(Control().Unplug("a"), 0);
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();
  ASSERT_EQ(Control().Plug("a"), 0);

  const std::string path_a = PathOf("a");
  const std::vector<std::string> listed = VirtualPaths();
  // An arrival after the monitor opened shows up both in the list and as a change, so a caller
  // merging the two must expect the same path twice.
  EXPECT_NE(std::find(listed.begin(), listed.end(), path_a), listed.end());
  ExpectNextChange(monitor, TMHID_ARRIVED, path_a);
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, ARemovalCarriesThePathOnlyAndTheCallerKeepsWhatLeft) {
  StartSimulator();
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();
  const std::string path_b = PathOf("b");
  TmHidDeviceList* list = hid_->TmHid_EnumeratePresent();
  ASSERT_NE(list, nullptr);
  uint32_t index = 0;
  while (index < hid_->TmHid_DeviceListCount(list) &&
         path_b != hid_->TmHid_DeviceListPath(list, index))
    ++index;
  // The snapshot must contain seat b's path before the unplug.
  ASSERT_LT(index, hid_->TmHid_DeviceListCount(list));

  ASSERT_EQ(Control().Unplug("b"), 0);
  ExpectNextChange(monitor, TMHID_REMOVED, path_b);
  // Nothing can be read through the path any more ...
  EXPECT_EQ(hid_->TmHid_Open(path_b.c_str()), nullptr);
  EXPECT_EQ(hid_->TmHid_LastError(), ENOENT);
  // ... but the snapshot taken while it was there still tells what it was.
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  ASSERT_EQ(hid_->TmHid_DeviceListAttributes(list, index, &attributes), 1);
  EXPECT_EQ(attributes.VendorID, 0x16C0);
  EXPECT_EQ(attributes.ProductID, 0x0125);
  EXPECT_EQ(attributes.VersionNumber, 0x0100);
  hid_->TmHid_FreeDeviceList(list);
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, ARestartIsTheOldPathsRemovalThenTheNewPathsArrival) {
  StartSimulator();
  TmHidMonitor* monitor = hid_->TmHid_MonitorOpen();
  ASSERT_NE(monitor, nullptr) << hid_->TmHid_LastError();
  const std::string old_path = PathOf("a");
  // Restart takes seat a out and plugs it back in.
  ASSERT_EQ(Control().Restart("a", 50), 0);

  const auto changes = TakeChanges(monitor, 2);
  ASSERT_EQ(changes.size(), 2u);
  // The old path's removal comes first, then the arrival under a new plug id.
  EXPECT_EQ(changes[0].kind, TMHID_REMOVED);
  EXPECT_STREQ(changes[0].path, old_path.c_str());
  EXPECT_EQ(changes[1].kind, TMHID_ARRIVED);
  EXPECT_STRNE(changes[1].path, old_path.c_str());
  EXPECT_EQ(changes[1].path, PathOf("a"));
  hid_->TmHid_MonitorClose(monitor);
}

TEST_F(HidModule, KilledSimulatorGivesFailuresAtOnce) {
  StartSimulator();
  TmHidDevice* device = hid_->TmHid_Open(PathOf("a").c_str());
  ASSERT_NE(device, nullptr);
  sim_.Kill();

  const auto start = Clock::now();
  const Bytes report(9, 0);
  uint32_t written = 0;
  // Every call below must fail on the dead simulator without waiting out TMHID_IO_TIMEOUT_MS,
  // which bounds all four calls together.
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENODEV);
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  EXPECT_EQ(hid_->HidD_GetAttributes(device, &attributes), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENODEV);
  Bytes feature(9, 0);
  EXPECT_EQ(hid_->HidD_GetFeature(device, feature.data(), 9), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENODEV);
  EXPECT_TRUE(VirtualPaths().empty());
  EXPECT_LT(ElapsedMs(start), TMHID_IO_TIMEOUT_MS);
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, StalledSimulatorTimesOutAndTheHandleRecovers) {
  StartSimulator();
  const std::string path = PathOf("a");
  TmHidDevice* device = hid_->TmHid_Open(path.c_str());
  ASSERT_NE(device, nullptr);
  const Bytes report(9, 0);
  uint32_t written = 0;

  // A seat that stops answering.
  ASSERT_EQ(Control().SetFault("a", {seatsim::Fault::kStall, true, 1}), 0);
  auto start = Clock::now();
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ETIMEDOUT);
  // A stalled seat is waited on for about the I/O timeout: at least 50 ms under it, less than a
  // second over it.
  EXPECT_GE(ElapsedMs(start), TMHID_IO_TIMEOUT_MS - 50);
  EXPECT_LT(ElapsedMs(start), TMHID_IO_TIMEOUT_MS + 1000);

  // A whole simulator that stops: calls, searches and opens all give up.
  sim_.Signal(SIGSTOP);
  start = Clock::now();
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ETIMEDOUT);
  EXPECT_TRUE(VirtualPaths().empty());
  EXPECT_EQ(hid_->TmHid_Open(path.c_str()), nullptr);
  EXPECT_EQ(hid_->TmHid_LastError(), ETIMEDOUT);
  EXPECT_LT(ElapsedMs(start), 3 * TMHID_IO_TIMEOUT_MS + 1500);

  sim_.Signal(SIGCONT);
  // After SIGCONT the same handle works again without reopening.
  EXPECT_EQ(hid_->TmHid_Write(device, report.data(), 9, &written), 1) << hid_->TmHid_LastError();
  hid_->TmHid_Close(device);
}

TEST_F(HidModule, LastErrorBelongsToTheCallingThread) {
  // A null path is EINVAL on the main thread.
  EXPECT_EQ(hid_->TmHid_Open(nullptr), nullptr);
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
  int other = 0;
  std::thread([&] {
    hid_->TmHid_Open("/nonexistent/hidraw0");
    other = hid_->TmHid_LastError();
  }).join();
  // The worker saw its own ENOENT while the main thread keeps EINVAL: the reason is kept per
  // thread.
  EXPECT_EQ(other, ENOENT);
  EXPECT_EQ(hid_->TmHid_LastError(), EINVAL);
}

TEST_F(HidModule, BadArgumentsAreRefusedWithAReason) {
  StartSimulator();
  TmHidDevice* device = hid_->TmHid_Open(PathOf("a").c_str());
  ASSERT_NE(device, nullptr);
  TmHidDeviceList* list = hid_->TmHid_EnumeratePresent();
  ASSERT_NE(list, nullptr);
  uint8_t report[9] = {};
  // Left 0 on purpose, as the Size case below expects the refusal.
  HIDD_ATTRIBUTES attributes{};  // Size left 0
  HIDP_CAPS caps{};
  char16_t text[16];
  // 300 characters is long enough to be refused with ENAMETOOLONG before any lookup.
  const std::string long_path(300, 'x');
  // A socket that exists with a plug id that does not, refused as ENOENT.
  const std::string no_plug = "seatsim:" + socket_ + "#nope";

  struct Case {
    const char* call;
    std::function<bool()> refused;
    int error;
  };
  const Case cases[] = {
      {"Open(null)", [&] { return hid_->TmHid_Open(nullptr) == nullptr; }, EINVAL},
      {"Open(empty)", [&] { return hid_->TmHid_Open("") == nullptr; }, EINVAL},
      {"Open(too long)", [&] { return hid_->TmHid_Open(long_path.c_str()) == nullptr; },
       ENAMETOOLONG},
      {"Open(seat path without plug)", [&] { return hid_->TmHid_Open("seatsim:x") == nullptr; },
       ENOENT},
      {"Open(no such plug)", [&] { return hid_->TmHid_Open(no_plug.c_str()) == nullptr; }, ENOENT},
      {"Write(null device)", [&] { return hid_->TmHid_Write(nullptr, report, 9, nullptr) == 0; },
       EINVAL},
      {"Write(null report)", [&] { return hid_->TmHid_Write(device, nullptr, 9, nullptr) == 0; },
       EINVAL},
      {"Write(length 0)", [&] { return hid_->TmHid_Write(device, report, 0, nullptr) == 0; },
       EINVAL},
      {"GetAttributes(Size 0)", [&] { return hid_->HidD_GetAttributes(device, &attributes) == 0; },
       EINVAL},
      {"GetPreparsedData(null)", [&] { return hid_->HidD_GetPreparsedData(device, nullptr) == 0; },
       EINVAL},
      {"FreePreparsedData(null)", [&] { return hid_->HidD_FreePreparsedData(nullptr) == 0; },
       EINVAL},
      {"GetCaps(null)",
       [&] { return hid_->HidP_GetCaps(nullptr, &caps) == HIDP_STATUS_INVALID_PREPARSED_DATA; },
       EINVAL},
      {"GetIndexedString(null buffer)",
       [&] { return hid_->HidD_GetIndexedString(device, 5, nullptr, 32) == 0; }, EINVAL},
      {"GetIndexedString(null device)",
       [&] { return hid_->HidD_GetIndexedString(nullptr, 5, text, 32) == 0; }, EINVAL},
      {"SetFeature(length 0)", [&] { return hid_->HidD_SetFeature(device, report, 0) == 0; },
       EINVAL},
      {"GetFeature(null)", [&] { return hid_->HidD_GetFeature(device, nullptr, 9) == 0; }, EINVAL},
      {"DeviceListPath(past end)",
       [&] {
         // An index equal to the count is one past the end and gives null.
         return hid_->TmHid_DeviceListPath(list, hid_->TmHid_DeviceListCount(list)) == nullptr;
       },
       EINVAL},
      {"MonitorFd(null)", [&] { return hid_->TmHid_MonitorFd(nullptr) == -1; }, EINVAL},
      {"MonitorNext(null)", [&] { return hid_->TmHid_MonitorNext(nullptr, nullptr) == 0; }, EINVAL},
  };
  for (const auto& c : cases) {
    // Leave a different reason behind first, so that each case shows its own.
    if (c.error == EINVAL)
      hid_->TmHid_Open("/nonexistent/hidraw0");
    else
      hid_->TmHid_Open(nullptr);
    // A case that did not set its own reason would leave the seeded ENOENT or EINVAL behind and
    // fail the check below.
    EXPECT_TRUE(c.refused()) << c.call;
    EXPECT_EQ(hid_->TmHid_LastError(), c.error) << c.call;
  }

  // Null is accepted where a release takes it.
  hid_->TmHid_Close(nullptr);
  hid_->TmHid_FreeDeviceList(nullptr);
  hid_->TmHid_MonitorClose(nullptr);
  // The real list and handle are released only after the null releases above.
  hid_->TmHid_FreeDeviceList(list);
  hid_->TmHid_Close(device);
}

}  // namespace
}  // namespace tremmox::hid::testing
