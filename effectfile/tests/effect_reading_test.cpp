// What a document becomes: the values and the order the loader reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effectfile/effect_loader.h"
#include "effectfile/tests/loader_fixture.h"

namespace tremmox::effectfile {
namespace {

struct Expected {
  uint32_t zones;
  bool looped;
  std::vector<uint32_t> times;
  std::vector<uint8_t> amplitudes;
};

struct Case {
  const char* what;
  std::string body;  // content of the root element
  std::vector<Expected> vibrations;
  int32_t clkLength;
};

constexpr uint32_t kInf = 0xFFFFFFFFu;
const char kPoints[] =
    "<vpoint_1 amplitude=\"0\" time=\"0\"/><vpoint_2 amplitude=\"100\" time=\"50\"/>";

std::string V(const std::string& attributes, const std::string& points = kPoints) {
  return "<vibration_1 " + attributes + ">" + points + "</vibration_1>";
}
Expected Two(uint32_t zones, bool looped = false) { return {zones, looped, {0, 50}, {0, 100}}; }

using LoaderReading = testing::LoaderTest;

TEST_F(LoaderReading, ReadsValuesAndOrderAsWritten) {
  const Case cases[] = {
      {"zones without prefix", V("zones=\"E0E\""), {Two(0x0E0E)}, 50},
      {"zones with prefix", V("zones=\"0x0E0E\""), {Two(0x0E0E)}, 50},
      {"zones after blanks, lower case", V("zones=\" e0e\""), {Two(0x0E0E)}, 50},
      {"zone bits beyond the seat kept", V("zones=\"21E\""), {Two(0x21E)}, 50},
      {"zones of all 32 bits", V("zones=\"FFFFFFFF\""), {Two(0xFFFFFFFF)}, 50},
      {"looped true", V("zones=\"2\" looped=\"true\"") + V("zones=\"4\""),
       {Two(0x2, true), Two(0x4)}, 50},
      {"looped trueish", V("zones=\"2\" looped=\"trueish\"") + V("zones=\"4\""),
       {Two(0x2, true), Two(0x4)}, 50},
      {"looped True, 1, absent",
       V("zones=\"2\" looped=\"True\"") + V("zones=\"4\" looped=\"1\"") + V("zones=\"8\""),
       {Two(0x2), Two(0x4), Two(0x8)}, 50},
      {"points in index order",
       V("zones=\"200\"",
         "<vpoint_3 amplitude=\"30\" time=\"300\"/><vpoint_1 amplitude=\"10\" time=\"100\"/>"
         "<vpoint_2 amplitude=\"20\" time=\"200\"/>"),
       {{0x200, false, {100, 200, 300}, {10, 20, 30}}}, 300},
      {"trailing characters ignored",
       V("zones=\"200\"",
         "<vpoint_1x amplitude=\"12abc\" time=\"0x10\"/><vpoint_2 amplitude=\" +5\" time=\"7ms\"/>"),
       {{0x200, false, {0, 7}, {12, 5}}}, 7},
      {"INFINITE, INFINITEly and -1",
       V("zones=\"200\"",
         "<vpoint_1 amplitude=\"9\" time=\"INFINITE\"/>") +
           V("zones=\"2\"", "<vpoint_1 amplitude=\"9\" time=\"0\"/>"
                            "<vpoint_2 amplitude=\"9\" time=\"INFINITEly\"/>") +
           V("zones=\"4\"", "<vpoint_1 amplitude=\"9\" time=\"0\"/>"
                            "<vpoint_2 amplitude=\"9\" time=\"-1\"/>"),
       {{0x200, false, {kInf}, {9}}, {0x2, false, {0, kInf}, {9, 9}},
        {0x4, false, {0, kInf}, {9, 9}}},
       -1},
      {"sound before, between and after, any content",
       "<sound/>" + V("zones=\"2\"") + "<sound><vibration_9 zones=\"zz\"/></sound>" +
           V("zones=\"4\"") + "<sound>x</sound>",
       {Two(0x2), Two(0x4)}, 50},
      {"comments, text and other nodes skipped",
       "<!-- engine -->text" +
           V("zones=\"2\"", std::string("<!-- first --><vpoint_1 amplitude=\"0\" time=\"0\"/>"
                                        "more text<![CDATA[x]]><vpoint_2 amplitude=\"100\" "
                                        "time=\"50\"/>")) +
           "<?pi x?>",
       {Two(0x2)}, 50},
      {"names after the prefix are free and may repeat",
       "<vibration_x zones=\"2\">" + std::string(kPoints) + "</vibration_x>" +
           V("zones=\"4\"") + V("zones=\"8\""),
       {Two(0x2), Two(0x4), Two(0x8)}, 50},
      {"unknown attributes and point content ignored",
       "<vibration_1 zones=\"2\" colour=\"red\"><vpoint_1 amplitude=\"0\" time=\"0\" x=\"1\">"
       "<anything/>text</vpoint_1><vpoint_2 amplitude=\"100\" time=\"50\"/></vibration_1>",
       {Two(0x2)}, 50},
      {"looped vibrations do not count for the length",
       V("zones=\"2\" looped=\"true\"",
         "<vpoint_1 amplitude=\"0\" time=\"0\"/><vpoint_2 amplitude=\"1\" time=\"900\"/>") +
           V("zones=\"4\""),
       {{0x2, true, {0, 900}, {0, 1}}, Two(0x4)}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = EffectWithOneVibration();
    const std::string xml =
        "<tremmox_vibro_effect version=\"2\">" + c.body + "</tremmox_vibro_effect><ignored/>";
    ASSERT_EQ(LoadEffectFromString(engine(), id, xml.c_str()), 0u);
    const engine::EffectRecord e = Stored(id);
    EXPECT_EQ(e.clkLength, c.clkLength);
    ASSERT_EQ(e.vibrations.size(), c.vibrations.size());
    for (size_t i = 0; i < c.vibrations.size(); ++i) {
      const engine::VibrationRecord& got = e.vibrations[i];
      const Expected& want = c.vibrations[i];
      EXPECT_EQ(got.zones, want.zones) << "vibration " << i;
      EXPECT_EQ(got.looped, want.looped ? 1 : 0) << "vibration " << i;
      EXPECT_EQ(got.times, want.times) << "vibration " << i;
      EXPECT_EQ(got.amplitudes, want.amplitudes) << "vibration " << i;
      EXPECT_EQ(got.active, 0) << "vibration " << i;
    }
  }
}

}  // namespace
}  // namespace tremmox::effectfile
