// The udev rule grants the person at the seat access to exactly the seats the
// library drives: one line per supported vendor and product pair of
// tremmox/seat_ids.h (from which the build generates it), on the hidraw
// subsystem, by the uaccess tag, and nothing more (no mode, group or owner
// for everyone, no rule for other devices).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "platform/hid/hid_services.h"
#include "tremmox/seat_ids.h"

namespace {

using Pair = std::pair<unsigned, unsigned>;

TEST(UdevRule, CoversTheSupportedSeatsOnTheirHidrawNodesWithUaccessOnly) {
  std::ifstream in(TREMMOX_UDEV_RULE_FILE);
  ASSERT_TRUE(in) << TREMMOX_UDEV_RULE_FILE;
  const std::regex rule(
      R"re(^SUBSYSTEM=="hidraw", KERNELS=="0003:([0-9A-F]{4}):([0-9A-F]{4})\.\*", )re"
      R"re(TAG\+="uaccess"$)re");
  std::set<Pair> covered;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, rule)) << "line " << number << ": " << line;
    covered.insert({std::stoul(m[1], nullptr, 16), std::stoul(m[2], nullptr, 16)});
  }
  std::set<Pair> supported;
#define TMSEAT_INSERT(vendor, product) supported.insert({vendor, product});
  TMSEAT_FOR_EACH_ID(TMSEAT_INSERT)
#undef TMSEAT_INSERT
  EXPECT_EQ(covered, supported);
}

TEST(UdevRule, IsTheRuleTheModuleNamesInItsAdvice) {
  const std::string file = TREMMOX_UDEV_RULE_FILE;
  EXPECT_EQ(file.substr(file.rfind('/') + 1), TMHID_UDEV_RULE_NAME);
}

}  // namespace
