/*
 * Checks ParseTimeArgument against a table of texts, all read relative to the fixed kNow. It
 * accepts raw counts up to UINT64_MAX, ISO times ending in Z, "now", and signed spans summed from
 * w, d, h, m and s units. It refuses counts past 64 bits, results before zero, a missing sign or
 * unit, unknown words and a wrong case. On failure the output must be left untouched and the error
 * must quote the text.
 */
#include "tools/tmreg/time_argument.h"

#include <gtest/gtest.h>

#include <optional>

namespace tremmox::tmreg {
namespace {

constexpr uint64_t kNow = 133500000000000000ull;  // 2024-01-17T21:20:00Z
// The counter runs in 100 ns ticks, so one second is ten million ticks; "-1w2d3h4m5s" is 9 days
// plus 3 h 4 m 5 s before kNow.
constexpr uint64_t kSecond = 10000000ull;
constexpr uint64_t kDay = 86400 * kSecond;

TEST(TimeArgument, AcceptsEachForm) {
  struct Case {
    const char* text;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {"133579872000000000", 133579872000000000ull},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"2024-01-17T21:20:00Z", kNow},
      {"2024-01-17 21:20:00.5Z", kNow + kSecond / 2},
      {"now", kNow},
      {"-9d", kNow - 9 * kDay},
      {"-10d1s", kNow - 10 * kDay - kSecond},
      {"+1h", kNow + 3600 * kSecond},
      {"-1w2d3h4m5s", kNow - (9 * kDay + (3 * 3600 + 4 * 60 + 5) * kSecond)},
      {"+0s", kNow},
      {"-1d1d", kNow - 2 * kDay},
      {"-999999999999d", std::nullopt},  // before 1601
      {"+99999999999999999999s", std::nullopt},
      {"+30000000w", std::nullopt},  // past the 64-bit counter
      {"-9", std::nullopt},
      {"-d", std::nullopt},
      {"-9x", std::nullopt},
      {"9d", std::nullopt},  // relative needs its sign
      {"- 9d", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-01-17T21:20:00", std::nullopt},
      {"NOW", std::nullopt},
  };
  for (const Case& c : cases) {
    // Preset so that the test can see whether a failed parse wrote to the output.
    uint64_t value = 12345;
    std::string error;
    const bool ok = ParseTimeArgument(c.text, kNow, &value, &error);
    EXPECT_EQ(ok, c.expected.has_value()) << c.text;
    if (c.expected) {
      EXPECT_EQ(value, *c.expected) << c.text;
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_EQ(value, 12345u) << c.text;  // untouched on failure
      // The error must quote the text it refused, in double quotes.
      EXPECT_NE(error.find('"' + std::string(c.text) + '"'), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace tremmox::tmreg
