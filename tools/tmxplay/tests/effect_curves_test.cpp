/*
 * Tests the curve arithmetic that the player and the plot rely on: interpolation between two
 * points, one vibration's amplitude at a moment of a cycle, and each zone's scaled maximum. Each
 * test builds vibration records with V and checks exact byte values, so any change in rounding
 * shows up as a failure.
 */
#include "tools/tmxplay/effect_curves.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tremmox::tmxplay {
namespace {

constexpr uint32_t kInf = engine::kInfinite;

// Zones default to 0x200, which the zone test below shows lands in the first of the six zones;
// 0x002 lands in the second and 0x004 in the fourth.
engine::VibrationRecord V(std::vector<uint32_t> times, std::vector<uint8_t> amplitudes,
                          bool looped = false, uint32_t zones = 0x200) {
  engine::VibrationRecord v;
  v.zones = zones;
  v.looped = looped;
  v.times = std::move(times);
  v.amplitudes = std::move(amplitudes);
  return v;
}

TEST(EffectCurves, InterpolationRoundsTowardTheFirstPoint) {
  // Halfway from 0 to 255 is 127.5: from 0 it becomes 127 and from 255 it becomes 128, so the
  // fraction is dropped on the side of the first point.
  EXPECT_EQ(Interpolate(0, 255, 0, 1000, 500), 127);
  EXPECT_EQ(Interpolate(255, 0, 0, 1000, 500), 128);
  EXPECT_EQ(Interpolate(10, 20, 0, 100, 99), 19);
  // Equal amplitudes give that amplitude even with an endless end time and a large moment.
  EXPECT_EQ(Interpolate(90, 90, 0, kInf, 123456), 90);
}

// A nullopt amplitude means the vibration plays nothing at that moment.
struct Case {
  const char* what;
  engine::VibrationRecord vibration;
  int32_t cycle;
  int32_t time;
  std::optional<uint8_t> amplitude;
};

// The ramp rises from 0 to 200 over 100, so each period is 100 long; a cycle of -1 stands for an
// endless cycle, in which 100050 still folds to 50 and gives 100.
TEST(EffectCurves, VibrationAmplitudeOverACycle) {
  const auto ramp = V({0, 100}, {0, 200}, /*looped=*/true);
  const Case cases[] = {
      {"looped, first period", ramp, 1000, 50, 100},
      {"looped, folded 175 -> 75", ramp, 1000, 175, 150},
      {"looped, folded 250 -> 50", ramp, 1000, 250, 100},
      {"looped, at the end of a period", ramp, 1000, 200, std::nullopt},
      {"looped, past the cycle", ramp, 1000, 1001, std::nullopt},
      {"looped, endless cycle never ends it", ramp, -1, 100050, 100},
      {"before the first point", V({300, 400}, {50, 50}), 400, 299, std::nullopt},
      {"at the first point", V({300, 400}, {50, 60}), 400, 300, 50},
      {"at the last point it has ended", V({0, 100}, {10, 20}), 100, 100, std::nullopt},
      {"a lone endless point holds from the start", V({kInf}, {80}), -1, 0, 80},
      {"and for ever", V({kInf}, {80}), -1, 5000000, 80},
      {"an endless last point holds", V({0, 50, kInf}, {0, 70, 70}), -1, 999999, 70},
      {"a looped lone endless point plays nothing", V({kInf}, {80}, true), 500, 10,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VibrationAmplitude(c.vibration, c.cycle, c.time), c.amplitude);
  }
}

// Each zone takes the largest of its vibrations: zone 1 gets max(100, 200) = 200, zone 2 gets 200
// and zone 4 gets 255.
TEST(EffectCurves, ZonesTakeTheLargestScaledValue) {
  engine::EffectRecord e;
  e.clkLength = 1000;
  e.vibrations = {V({0, 1000}, {100, 100}, false, 0x200), V({0, 1000}, {200, 200}, false, 0x202),
                  V({0, 1000}, {255, 255}, false, 0x004)};
  EXPECT_EQ(ZoneAmplitudes(e, 10, 100), (std::array<uint8_t, 6>{200, 200, 0, 255, 0, 0}));
  // With gain 50 the zone's 255 becomes 127; a last argument of 50 halves that again to 63,
  // because 255 * 50 * 50 / 10000 = 63.75 is cut down; a last argument of 0 silences every zone.
  e.gain = 50;
  EXPECT_EQ(ZoneAmplitudes(e, 10, 100)[3], 127);
  EXPECT_EQ(ZoneAmplitudes(e, 10, 50)[3], 63);
  EXPECT_EQ(ZoneAmplitudes(e, 10, 0), (std::array<uint8_t, 6>{}));
}

}  // namespace
}  // namespace tremmox::tmxplay
