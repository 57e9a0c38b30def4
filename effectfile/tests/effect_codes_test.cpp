// Every code the loader returns, one small document each, in the order the
// loader tests a document; where two faults meet, the one tested first wins.
#include <gtest/gtest.h>

#include <string>

#include "effectfile/effect_loader.h"
#include "effectfile/tests/loader_fixture.h"

namespace tremmox::effectfile {
namespace {

using testing::Describe;

// A document with the given root content.
std::string Effect(const std::string& body) {
  // Wraps the body in the root element, spelled in lower case; the cases that need another root
  // name write the whole document out instead.
  return "<tremmox_vibro_effect>" + body + "</tremmox_vibro_effect>";
}
// A vibration element with the given attributes and points.
std::string Vibration(const std::string& attributes, const std::string& points) {
  // The attributes follow a space, so an empty attribute string still gives a well-formed start
  // tag, "<vibration_1 >".
  return "<vibration_1 " + attributes + ">" + points + "</vibration_1>";
}
std::string Point(const std::string& index, const std::string& amplitude,
                  const std::string& time) {
  // Both attributes are always written and quoted, so Point("", ...) gives "<vpoint_ ...>" for the
  // missing-index case, and an empty amplitude gives amplitude="" rather than no attribute.
  return "<vpoint_" + index + " amplitude=\"" + amplitude + "\" time=\"" + time + "\"/>";
}
// Two valid points, (0 ms, 0) and (50 ms, 100).
const std::string kTwoPoints = Point("1", "0", "0") + Point("2", "100", "50");
// The one valid vibration that most cases extend. A case gets its own code only when the fault it
// adds is the first one met in the order the cases are listed.
const std::string kGood = Vibration("zones=\"200\"", kTwoPoints);

// Puts `levels` nested sound elements inside the root, closed again before kGood, so with the root
// as level 1 the deepest element sits at levels + 1. Nested(255) reaches 256, equal to
// kMaxNesting, and still loads, while Nested(300) reaches 301 and gets code 1.
std::string Nested(int levels) {
  std::string open;
  std::string close;
  for (int i = 0; i < levels; ++i) {
    open += "<sound>";
    close += "</sound>";
  }
  return Effect(open + close + kGood);
}

// kMissing aims the load at an identifier 1000 above the effect the case just created, which the
// "no such effect" cases treat as absent.
enum class Target { kExisting, kMissing };

// A code of 0 means the load must succeed and change the existing effect; any other code means
// that effect must stay as it was.
struct Case {
  const char* what;
  std::string xml;
  uint32_t code;
  Target target = Target::kExisting;
};

using LoaderCodes = testing::LoaderTest;

TEST_F(LoaderCodes, EachFaultGivesItsCodeAndLeavesTheEffectAsItWas) {
  // Some cases probe number limits. "4294967297" and "18446744073709551621" would become 1 and 5
  // under 32- or 64-bit wrap-around, so code 57 shows they were refused. "-1FFFFFFFF" has a
  // magnitude above 32 bits, so its minus sign cannot bring it back into range.
  const Case cases[] = {
      {"a sound document", Effect("<sound/>" + kGood), 0},

      // The parser's own numbers pass through unchanged.
      {"empty text", "", 12},
      {"white space only", " \n\t ", 12},
      {"unclosed root", "<tremmox_vibro_effect>", 5},
      {"wrong end tag", "<tremmox_vibro_effect></tremmox_vibro_effec>", 8},
      {"attribute without a value", "<tremmox_vibro_effect zones></tremmox_vibro_effect>", 6},
      {"'/' not followed by '>'", "<tremmox_vibro_effect/ >", 7},
      {"unterminated value", "<tremmox_vibro_effect a=\"x></tremmox_vibro_effect>", 3},
      {"UTF-8 character cut off by the end",
       "<?xml version=\"1.0\"?><tremmox_vibro_effect>\xF0", 5},
      {"nested deeper than the parser may recurse", Nested(300), 1},
      {"nested as deep as allowed", Nested(255), 0},

      // 51: the first element's name.
      {"root name with a capital", "<Tremmox_vibro_effect>" + kGood + "</Tremmox_vibro_effect>",
       51},
      {"only a comment", "<!-- nothing -->", 51},
      {"only a declaration", "<?xml version=\"1.0\"?>", 51},

      // 60: children of the root.
      {"'vibration' without the underscore",
       Effect("<vibration zones=\"200\">" + kTwoPoints + "</vibration>"), 60},
      {"unknown element after a good vibration", Effect(kGood + "<pause/>"), 60},

      // 52, 53: the vibration's zones, tested before its points.
      {"no zones", Effect(Vibration("looped=\"true\"", "<nonsense/>")), 52},
      {"zones without a hex digit", Effect(Vibration("zones=\"zz\"", "<nonsense/>")), 53},
      {"zones above 32 bits", Effect(Vibration("zones=\"0x100000000\"", kTwoPoints)), 53},
      {"zones above 32 bits, negative", Effect(Vibration("zones=\"-1FFFFFFFF\"", kTwoPoints)),
       53},

      // 58 to 57: each point, in this order.
      {"unknown point element",
       Effect(Vibration("zones=\"200\"", Point("1", "0", "0") + "<point_2/>")), 58},
      {"index missing", Effect(Vibration("zones=\"200\"", Point("", "0", "0"))), 54},
      {"index negative", Effect(Vibration("zones=\"200\"", Point("-1", "0", "0"))), 54},
      {"index not a number", Effect(Vibration("zones=\"200\"", Point("x", "0", "0"))), 54},
      {"index used twice (01 reads as 1)",
       Effect(Vibration("zones=\"200\"", Point("1", "0", "0") + "<vpoint_01 amplitude=\"1\"/>")),
       55},
      {"time missing", Effect(Vibration("zones=\"200\"", "<vpoint_1 amplitude=\"300\"/>")), 56},
      {"amplitude missing", Effect(Vibration("zones=\"200\"", "<vpoint_1 time=\"0\"/>")), 56},
      {"amplitude 256", Effect(Vibration("zones=\"200\"", Point("1", "256", "0"))), 57},
      {"amplitude -1", Effect(Vibration("zones=\"200\"", Point("1", "-1", "0"))), 57},
      {"amplitude empty", Effect(Vibration("zones=\"200\"", Point("1", "", "0"))), 57},
      {"amplitude 2^32 + 1 does not wrap to 1",
       Effect(Vibration("zones=\"200\"", Point("1", "4294967297", "0"))), 57},
      {"amplitude 2^64 + 5 does not wrap to 5",
       Effect(Vibration("zones=\"200\"", Point("1", "18446744073709551621", "0"))), 57},
      {"time -2", Effect(Vibration("zones=\"200\"", Point("1", "5", "-2"))), 57},
      {"time not a number", Effect(Vibration("zones=\"200\"", Point("1", "5", "soon"))), 57},

      // 59: the indexes must run 1..N.
      {"points 1 and 3",
       Effect(Vibration("zones=\"200\"", Point("1", "0", "0") + Point("3", "9", "10"))), 59},
      {"points 0 and 1",
       Effect(Vibration("zones=\"200\"", Point("0", "0", "0") + Point("1", "9", "10"))), 59},
      {"a gap wins over invalid points",
       Effect(Vibration("zones=\"200\"", Point("1", "0", "9") + Point("3", "9", "0"))), 59},

      // 81 to 89: validation of the points read.
      {"zones empty", Effect(Vibration("zones=\"\"", kTwoPoints)), 81},
      {"zones blank", Effect(Vibration("zones=\" \"", kTwoPoints)), 81},
      {"zones outside the seat", Effect(Vibration("zones=\"1\"", kTwoPoints)), 81},
      {"length zero",
       Effect(Vibration("zones=\"200\"", Point("1", "10", "0") + Point("2", "20", "0"))), 82},
      {"one point at 0", Effect(Vibration("zones=\"200\"", Point("1", "10", "0"))), 83},
      {"no points", Effect(Vibration("zones=\"200\"", "")), 83},
      {"INFINITE before the last point",
       Effect(Vibration("zones=\"200\"", Point("1", "10", "INFINITE") + Point("2", "10", "100"))),
       84},
      {"INFINITE with another amplitude",
       Effect(Vibration("zones=\"200\"", Point("1", "50", "0") + Point("2", "60", "-1"))), 85},
      {"INFINITE with amplitude 0", Effect(Vibration("zones=\"200\"", Point("1", "0", "-1"))), 86},
      {"time going back",
       Effect(Vibration("zones=\"200\"", Point("1", "10", "100") + Point("2", "10", "50"))), 87},
      {"three equal times",
       Effect(Vibration("zones=\"200\"",
                        Point("1", "10", "100") + Point("2", "20", "100") + Point("3", "0", "100"))),
       88},
      {"time 1000001", Effect(Vibration("zones=\"200\"", Point("1", "0", "0") +
                                                             Point("2", "9", "1000001"))),
       89},
      {"time 2^31 saturates and is out of range",
       Effect(Vibration("zones=\"200\"", Point("1", "0", "0") + Point("2", "9", "2147483648"))),
       89},
      {"validation before the next child", Effect(Vibration("zones=\"200\"", "") + "<pause/>"),
       83},

      // 61, 63: the effect as a whole.
      {"sound only", Effect("<sound/><sound><x/></sound>"), 61},
      {"empty root", "<tremmox_vibro_effect/>", 61},
      {"every vibration looped",
       Effect(Vibration("zones=\"200\" looped=\"true\"", kTwoPoints)), 63},

      // 62 comes last: a faulty document gives its own code first.
      {"good document, no such effect", Effect(kGood), 62, Target::kMissing},
      {"bad document, no such effect", Effect(Vibration("zones=\"zz\"", "")), 53,
       Target::kMissing},
      {"no vibrations, no such effect", Effect(""), 61, Target::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh effect, so one case's successful load cannot change what the next one
    // compares against.
    const uint32_t existing = EffectWithOneVibration();
    // The loader tests expect a successful load to leave gain 100, so a gain of 40 makes a success
    // visible in the description even when the loaded content matches what the effect held before.
    ASSERT_TRUE(engine().SetEffectGain(existing, 40));
    const std::string before = Describe(Stored(existing));
    // Every kMissing case expects a nonzero code, so in those cases the existing effect must come
    // through unchanged as well.
    const uint32_t target = c.target == Target::kExisting ? existing : existing + 1000;

    EXPECT_EQ(LoadEffectFromString(engine(), target, c.xml.c_str()), c.code);
    if (c.code != 0) {
      // A failing load, whatever its code and whichever identifier it targets, must leave the
      // stored effect with exactly the description it had before.
      EXPECT_EQ(Describe(Stored(existing)), before);
    } else {
      EXPECT_NE(Describe(Stored(existing)), before);
    }
  }
}

}  // namespace
}  // namespace tremmox::effectfile
