/*
 * Runs ValidateVibration over a table of cases, each naming the rule it probes and the code it
 * expects, so that one table covers every rule, its boundaries, and which code wins when two rules
 * fail at once. The loop first checks that each row's times and amplitudes have the same length.
 * It then passes their data and the count, and tags any failure with the row's description.
 */
#include "engine/validation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/records.h"

namespace tremmox::engine {
namespace {

// A short alias for kInfinite, so that the table rows stay readable.
constexpr uint32_t INF = kInfinite;

// One row: a description, a zone mask, parallel time and amplitude arrays, and the expected code
// (0 for valid).
struct Case {
  const char* what;
  uint32_t zones;
  std::vector<uint32_t> times;
  std::vector<uint8_t> amplitudes;
  uint32_t expected;
};

// Every rule, its boundaries, and the consequences of the order in which the
// rules are tried.
const Case kCases[] = {
    // 81: zones
    {"only a non-motor bit", 0x0001, {0, 100}, {10, 10}, 81},
    {"zone 1 alone", 0x0200, {0, 100}, {10, 10}, 0},
    {"each of the six bits counts", 0x0008, {0, 100}, {10, 10}, 0},
    {"extra bits are neither required nor refused", 0x021E, {0, 100}, {10, 10}, 0},
    {"zones before point count", 0x1000, {}, {}, 81},
    // 83: point count
    {"no points", 0x0E0E, {}, {}, 83},
    {"one finite point", 0x0E0E, {500}, {100}, 83},
    {"one INFINITE point", 0x0E0E, {INF}, {100}, 0},
    // 84: INFINITE before the last
    {"INFINITE first of two", 0x0E0E, {INF, 100}, {10, 10}, 84},
    {"INFINITE in the middle", 0x0E0E, {0, INF, 100}, {10, 10, 10}, 84},
    // 85, 86: the endless last point
    {"INFINITE amplitude differs", 0x0E0E, {0, INF}, {50, 60}, 85},
    {"INFINITE amplitude equal", 0x0E0E, {0, INF}, {50, 50}, 0},
    {"lone INFINITE point of zero", 0x0E0E, {INF}, {0}, 86},
    {"INFINITE zero after zero", 0x0E0E, {10, INF}, {0, 0}, 86},
    {"85 is tried before 86", 0x0E0E, {10, INF}, {5, 0}, 85},
    {"amplitudes ignored without INFINITE", 0x0E0E, {0, 100}, {0, 0}, 0},
    // 87: decreasing times (unsigned)
    {"time decreases", 0x0E0E, {100, 50}, {10, 10}, 87},
    {"equal times pass", 0x0E0E, {100, 100, 200}, {10, 20, 0}, 0},
    {"87 before 89 for an early big time", 0x0E0E, {2000000, 5}, {0, 0}, 87},
    // 88: three equal times
    {"three equal times", 0x0E0E, {100, 100, 100}, {10, 20, 30}, 88},
    {"two equal zeros then one", 0x0E0E, {0, 0, 1}, {0, 0, 0}, 0},
    {"three equal after a start", 0x0E0E, {0, 5, 5, 5, 9}, {0, 0, 0, 0, 0}, 88},
    // 89: range
    {"largest finite time", 0x0E0E, {0, 1000000}, {0, 0}, 0},
    {"last time out of range", 0x0E0E, {0, 1000001}, {0, 0}, 89},
    {"early time out of range", 0x0E0E, {1000001, 1000001, INF}, {7, 7, 7}, 89},
    {"86 before 89", 0x0E0E, {1000001, INF}, {0, 0}, 86},
    {"INFINITE last is in range", 0x0E0E, {1000000, INF}, {9, 9}, 0},
    // 82: zero length, tested on the last time only
    {"zero length", 0x0E0E, {0, 0}, {10, 20}, 82},
    {"no duration but a non-zero last time", 0x0E0E, {5, 5}, {10, 20}, 0},
};

TEST(ValidateVibration, EveryRuleInOrder) {
  for (const Case& c : kCases) {
    // A row whose arrays differ in length would make ValidateVibration read past the shorter one,
    // so the whole test stops before that call.
    ASSERT_EQ(c.times.size(), c.amplitudes.size()) << c.what;
    // The empty rows pass whatever data() gives for an empty vector. With a count of 0, the
    // function returns at the zone rule or the point-count rule before it reads either array.
    EXPECT_EQ(ValidateVibration(c.zones, static_cast<uint32_t>(c.times.size()), c.times.data(),
                                c.amplitudes.data()),
              c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace tremmox::engine
