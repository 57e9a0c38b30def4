// Finding the seat and reading its serial number, on the test double.
#include "device/hid_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "device/testing/fake_hid.h"

namespace tremmox::device {
namespace {

using testing::FakeHid;
using testing::FakeSeat;

// Every other field keeps the FakeSeat default, including the strings "TMX0" and "0042".
FakeSeat Seat(uint16_t vendor, uint16_t product, uint16_t length = 9) {
  FakeSeat s;
  s.vendor = vendor;
  s.product = product;
  s.outputReportLength = length;
  return s;
}

// The handle is left to the test to close, so the open-handle counts stay meaningful.
struct Found {
  TmHidDevice* handle;
  std::string path;
  uint32_t length;
};

// The buffer is pre-filled with 'x' so a missing terminator would show. The path is read only when
// a handle came back, because a failed search leaves the buffer untouched.
Found Find(HidApi& api) {
  char path[260];
  std::memset(path, 'x', sizeof path);
  uint32_t length = 0;
  TmHidDevice* h = api.FindDevice(path, sizeof path, &length);
  return {h, h ? std::string(path) : std::string(), length};
}

// Each case builds its own FakeHid inside the loop: only one may exist at a time, and each one is
// destroyed before the next is made.
TEST(FindDevice, AcceptsTheFourSupportedPairsOnly) {
  struct Case {
    uint16_t vendor, product;
    bool accepted;
  };
  const Case cases[] = {{0x16C0, 0x0613, true},  {0x16C0, 0x0125, true},
                        {0x231D, 0x2001, true},  {0x231D, 0x2002, true},
                        {0x231D, 0x2003, false}, {0x16C0, 0x2002, false},
                        {0x0000, 0x0000, false}};
  for (const Case& c : cases) {
    FakeHid fake;
    HidApi api(fake.Table());
    fake.Plug(Seat(c.vendor, c.product));
    const Found f = Find(api);
    EXPECT_EQ(f.handle != TMHID_INVALID_HANDLE, c.accepted) << std::hex << c.vendor << c.product;
    api.Close(f.handle);
    // Closing the invalid handle of a refused case is expected to be harmless; the count shows
    // that FindDevice closed what it refused.
    EXPECT_EQ(fake.OpenHandles(), 0);  // refused devices are closed again
  }
}

// Opens counts 4 because the locked seat's open fails and is not counted, the unsupported,
// attribute-less and caps-less seats are opened and refused, the fifth is kept, and the sixth is
// never reached.
TEST(FindDevice, TheFirstUsableSeatInEnumerationOrderWins) {
  FakeHid fake;
  HidApi api(fake.Table());
  FakeSeat locked = Seat(0x231D, 0x2002);
  locked.openFails = true;
  FakeSeat mute = Seat(0x231D, 0x2002);
  mute.attributesFail = true;
  FakeSeat noCaps = Seat(0x231D, 0x2002);
  noCaps.capsFail = true;
  fake.Plug(locked);
  fake.Plug(Seat(0x231D, 0x2003));
  fake.Plug(mute);
  fake.Plug(noCaps);
  const std::string first = fake.Plug(Seat(0x16C0, 0x0125, 8));
  fake.Plug(Seat(0x231D, 0x2002));

  const Found f = Find(api);
  ASSERT_NE(f.handle, TMHID_INVALID_HANDLE);
  EXPECT_EQ(f.path, first);
  EXPECT_EQ(f.length, 8u);
  EXPECT_EQ(fake.OpenHandles(), 1);  // every refused one was closed
  EXPECT_EQ(fake.Opens(), 4);        // the sixth was never opened
  api.Close(f.handle);
}

// A seat the user may not open is remembered with the module's words, so
// that "no seat" can say why; other devices the user may not open are not.
TEST(FindDevice, RemembersWhyASeatThatIsThereCouldNotBeOpened) {
  // The problem text comes from the module's error text, which the double builds with the rule
  // hint only for a supported pair; the second case shows that it stays set even when a later seat
  // is found.
  struct Case {
    const char* name;
    uint16_t vendor, product;
    bool locked;
    bool usableSeatBehind;
    bool found;
    const char* problem;
  };
  const Case cases[] = {
      {"locked seat", 0x231D, 0x2002, true, false, false,
       "fake:1: permission denied; install the udev rule 70-tremmox.rules"},
      {"locked seat, another one usable", 0x16C0, 0x0613, true, true, true,
       "fake:1: permission denied; install the udev rule 70-tremmox.rules"},
      {"locked keyboard", 0x046D, 0xC31C, true, false, false, ""},
      {"open seat", 0x231D, 0x2002, false, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHid fake;
    HidApi api(fake.Table());
    FakeSeat first = Seat(c.vendor, c.product);
    first.openFails = c.locked;
    fake.Plug(first);
    if (c.usableSeatBehind) fake.Plug(Seat(0x231D, 0x2002));
    const Found f = Find(api);
    EXPECT_EQ(f.handle != TMHID_INVALID_HANDLE, c.found);
    EXPECT_EQ(api.accessProblem(), c.problem);
    api.Close(f.handle);
  }
}

// Even a search that finds nothing clears the earlier problem.
TEST(FindDevice, TheAccessProblemLastsUntilTheNextSearch) {
  FakeHid fake;
  HidApi api(fake.Table());
  FakeSeat locked = Seat(0x231D, 0x2002);
  locked.openFails = true;
  const std::string path = fake.Plug(locked);
  Find(api);
  EXPECT_FALSE(api.accessProblem().empty());
  fake.Unplug(path);
  Find(api);
  EXPECT_EQ(api.accessProblem(), "");
}

// With the text entry missing from the table, a locked seat is still skipped, but no reason is
// recorded.
TEST(FindDevice, AModuleWithoutErrorTextsGivesNoAccessProblem) {
  FakeHid fake;
  HidFunctions table = fake.Table();
  table.TmHid_LastErrorText = nullptr;
  HidApi api(table);
  FakeSeat locked = Seat(0x231D, 0x2002);
  locked.openFails = true;
  fake.Plug(locked);
  EXPECT_EQ(Find(api).handle, TMHID_INVALID_HANDLE);
  EXPECT_EQ(api.accessProblem(), "");
}

// Capacity 8 gives "fake:1" and two zero bytes; capacity 4 keeps three characters and puts the
// terminator in the last byte.
TEST(FindDevice, PathIsZeroFilledAndTruncatedToTheCapacity) {
  FakeHid fake;
  HidApi api(fake.Table());
  fake.Plug(Seat(0x231D, 0x2002));  // "fake:1"
  char path[8];
  std::memset(path, 'x', sizeof path);
  uint32_t length = 0;
  api.Close(api.FindDevice(path, sizeof path, &length));
  EXPECT_EQ(std::string(path, 8), std::string("fake:1\0\0", 8));
  char small[4];
  api.Close(api.FindDevice(small, sizeof small, &length));
  EXPECT_EQ(std::string(small, 4), std::string("fak\0", 4));
}

// The cached serial is string 5 joined to string 6 of the default seat: "TMX0" + "0042".
TEST(FindDevice, NothingFoundEmptiesTheSerialAndWritesNoOutput) {
  FakeHid fake;
  HidApi api(fake.Table());
  const std::string path = fake.Plug(Seat(0x231D, 0x2002));
  api.Close(Find(api).handle);
  EXPECT_EQ(api.serialCache(), "TMX00042");

  // A search that finds nothing leaves the path buffer and the length untouched but empties the
  // cache.
  fake.Unplug(path);
  char buffer[16] = "untouched";
  uint32_t length = 55;
  EXPECT_EQ(api.FindDevice(buffer, sizeof buffer, &length), TMHID_INVALID_HANDLE);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(length, 55u);
  EXPECT_EQ(api.serialCache(), "");

  // A failed enumeration counts as nothing found.
  fake.Plug(Seat(0x231D, 0x2002));
  api.Close(Find(api).handle);
  fake.FailEnumeration(true);
  EXPECT_EQ(Find(api).handle, TMHID_INVALID_HANDLE);
  EXPECT_EQ(api.serialCache(), "");

  // Missing out-parameters: refused at once, the cache is not touched.
  fake.FailEnumeration(false);
  api.Close(Find(api).handle);
  // Null out-parameters are refused before any search, so the cache from the search just before
  // survives.
  EXPECT_EQ(api.FindDevice(nullptr, 0, &length), TMHID_INVALID_HANDLE);
  EXPECT_EQ(api.FindDevice(buffer, sizeof buffer, nullptr), TMHID_INVALID_HANDLE);
  EXPECT_EQ(api.serialCache(), "TMX00042");
}

// Each case first finds a seat with "OLD1" and "OLD2" so the cache is "OLD1OLD2"; the case then
// shows whether a new find replaces, empties or keeps it.
TEST(SerialNumber, StringsFiveAndSixJoined) {
  struct Case {
    const char* what;
    std::optional<std::u16string> s5, s6;
    const char* expected;  // after an earlier seat left "OLD1OLD2"
  };
  // 255 characters still fit string 5's buffer, while 256 do not, and the cache then keeps the old
  // value; a null `expected` stands for this case's result.
  const std::u16string long5(255, u'A');
  const Case cases[] = {
      {"four and four", u"ABCD", u"1234", "ABCD1234"},
      {"empty six", u"XY", u"", "XY"},
      {"Latin-1 kept", u"\u00e9\u00ff", u"1", "\xe9\xff" "1"},
      {"above 0xFF empties", u"AB", u"\u0100", ""},
      {"string 5 missing keeps the old", std::nullopt, u"1234", "OLD1OLD2"},
      {"string 6 missing keeps the old", u"ABCD", std::nullopt, "OLD1OLD2"},
      {"string 5 longer than its buffer", std::u16string(256, u'A'), u"1", "OLD1OLD2"},
      {"longest string 5", long5, u"Z", nullptr},
  };
  for (const Case& c : cases) {
    FakeHid fake;
    HidApi api(fake.Table());
    FakeSeat old = Seat(0x231D, 0x2002);
    old.string5 = u"OLD1";
    old.string6 = u"OLD2";
    const std::string oldPath = fake.Plug(old);
    api.Close(Find(api).handle);
    fake.Unplug(oldPath);

    FakeSeat seat = Seat(0x231D, 0x2002);
    seat.string5 = c.s5;
    seat.string6 = c.s6;
    fake.Plug(seat);
    const Found f = Find(api);
    ASSERT_NE(f.handle, TMHID_INVALID_HANDLE) << c.what;
    const std::string expected =
        c.expected != nullptr ? c.expected : std::string(255, 'A') + "Z";
    EXPECT_EQ(api.serialCache(), expected) << c.what;
    api.Close(f.handle);
  }
}

// 20 + 20 characters plus the terminator need a capacity of 41; the destination is zero-filled up
// to the capacity and not past it.
TEST(SerialNumber, CapacityRulesAndTheCache) {
  FakeHid fake;
  HidApi api(fake.Table());
  FakeSeat seat = Seat(0x231D, 0x2002);
  seat.string5 = std::u16string(20, u'5');
  seat.string6 = std::u16string(20, u'6');  // 40 characters in all
  const std::string path = fake.Plug(seat);

  // An empty cache makes one search, whose handle is closed again.
  char dest[48];
  std::memset(dest, 'x', sizeof dest);
  ASSERT_TRUE(api.CopySerialNumber(dest, 41));
  EXPECT_EQ(std::string(dest), std::string(20, '5') + std::string(20, '6'));
  EXPECT_EQ(dest[40], '\0');
  EXPECT_EQ(dest[41], 'x');  // zero-filled up to the capacity, no further
  EXPECT_EQ(fake.OpenHandles(), 0);
  EXPECT_EQ(fake.Enumerations(), 1);

  // 40 characters do not fit into 40 with the terminator.
  std::memset(dest, 'x', sizeof dest);
  EXPECT_FALSE(api.CopySerialNumber(dest, 40));
  EXPECT_EQ(dest[0], 'x');

  // A cached number is returned without asking the device, even unplugged.
  fake.Unplug(path);
  EXPECT_TRUE(api.CopySerialNumber(dest, 41));
  EXPECT_EQ(fake.Enumerations(), 1);

}

// The search stores all 41 characters in the cache before the copy is refused, so a retry with
// capacity 42 succeeds without the cache changing.
TEST(SerialNumber, ANewlyFoundNumberTooLongForTheDestinationIsRefused) {
  FakeHid fake;
  HidApi api(fake.Table());
  FakeSeat seat = Seat(0x231D, 0x2002);
  seat.string5 = std::u16string(21, u'5');
  seat.string6 = std::u16string(20, u'6');  // 41 characters
  fake.Plug(seat);
  char dest[48];
  std::memset(dest, 'x', sizeof dest);
  EXPECT_FALSE(api.CopySerialNumber(dest, 41));  // found by the search, then refused
  EXPECT_EQ(dest[0], 'x');
  EXPECT_EQ(api.serialCache().size(), 41u);
  EXPECT_FALSE(api.CopySerialNumber(dest, 41));  // refused from the cache
  EXPECT_TRUE(api.CopySerialNumber(dest, 42));
}

// With nothing plugged the copy fails, and the destination keeps its earlier contents.
TEST(SerialNumber, NoSeatNoNumber) {
  FakeHid fake;
  HidApi api(fake.Table());
  char dest[48] = "untouched";
  EXPECT_FALSE(api.CopySerialNumber(dest, sizeof dest));
  EXPECT_STREQ(dest, "untouched");
}

}  // namespace
}  // namespace tremmox::device
