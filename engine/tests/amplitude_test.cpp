// The amplitude computation on playing copies built by hand.
#include "engine/amplitude.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/compute_length.h"

namespace tremmox::engine {
namespace {

// An endless point time: a last point at INF holds its amplitude for ever, and per the cases below
// a looped vibration ending there is not folded.
constexpr uint32_t INF = kInfinite;

// A vibration as the tests write it: times and amplitudes are parallel lists of points, and the
// default zone 0x200 is the one the cases query unless they name another.
struct Vib {
  std::vector<uint32_t> times;
  std::vector<uint8_t> amplitudes;
  uint32_t zones = 0x200;
  bool looped = false;
};

// An effect as the tests write it: gain is in percent, and clkStart is the engine time its cycle
// began, so the effect's own time is now minus clkStart.
struct Fx {
  std::vector<Vib> vibrations;
  uint32_t gain = 100;
  bool paused = false;
  int32_t clkStart = 0;
};

// Builds the playing copy the engine would hold: one repeat and every vibration active. clkLength
// comes from ComputeLength, so looped vibrations fold on the cycle the engine computes.
EffectRecord Playing(const Fx& fx, uint32_t id) {
  EffectRecord p;
  p.id = id;
  p.gain = fx.gain;
  p.paused = fx.paused ? 1 : 0;
  p.repeats = 1;
  p.clkStart = fx.clkStart;
  for (const Vib& v : fx.vibrations) {
    VibrationRecord r;
    r.times = v.times;
    r.amplitudes = v.amplitudes;
    r.zones = v.zones;
    r.looped = v.looped ? 1 : 0;
    r.active = 1;
    p.vibrations.push_back(r);
  }
  p.clkLength = ComputeLength(p);
  return p;
}

TEST(Interpolate, RoundsTowardTheFirstAmplitude) {
  struct Case {
    uint8_t a, b;
    uint32_t t0, t1, t;
    uint8_t expected;
  };
  // 0->255 over 1000 ms at 500 is 127.5, which gives 127 going up and 128 going down, each toward
  // the first amplitude. 50->51 stays 50 even at 1999, and t0 = t1 = 7 gives 60.
  const Case cases[] = {
      {0, 255, 0, 1000, 500, 127},   {255, 0, 0, 1000, 500, 128},
      {0, 255, 0, 1000, 0, 0},       {0, 255, 0, 1000, 999, 254},
      {0, 255, 0, 3, 1, 85},         {0, 255, 0, 3, 2, 170},
      {200, 100, 100, 200, 150, 150}, {10, 10, 0, INF, 123456, 10},
      {60, 60, 7, 7, 7, 60},         {50, 51, 1000, 2000, 1999, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Interpolate(c.a, c.b, c.t0, c.t1, c.t), c.expected)
        << int(c.a) << "->" << int(c.b) << " at " << c.t;
  }
}

// Each case: the playing copies, one zone at one engine time under one
// overall gain; the zone's amplitude and the `active` flag of the first
// vibration of the first copy afterwards.
TEST(ComputeZoneAmplitude, Cases) {
  const Vib up{{0, 1000}, {0, 255}};
  const Vib down{{0, 1000}, {255, 0}};
  // Loops its 100 ms span, so 250 folds to 50 and 175 to 75, giving 100 and 150 on the 0->200 line
  // while the cycle set by cycle1000 lasts.
  const Vib loop{{0, 100}, {0, 200}, 0x200, true};
  const Vib cycle1000{{0, 1000}, {0, 0}, 0x002};  // gives the effect a 1000 ms cycle
  // Holds 255 for the gain cases: effect gain 50 gives 127 (127.5 rounded down), and gain 60
  // applied to the larger of 100 and 255 gives 153.
  const Vib full{{0, INF}, {255, 255}};
  struct Case {
    const char* what;
    std::vector<Fx> effects;
    int32_t now;
    uint8_t expected;
    uint8_t active;
    uint32_t zone = 0x200;
    // Overall gain in percent, on top of the effect's own: 50 and 50 on 255 give 63, and 0
    // silences everything.
    uint32_t globalGain = 100;
  };
  // clkStart 4500 at engine time 5000 puts the ramp at 500 ms (127). In the gain-before-maximum
  // case, 200 at 40% is 80, so the other effect's 100 wins. Mask 0x0E0E holds bit 0x800.
  const Case cases[] = {
      {"up, half way", {{{up}}}, 500, 127, 1},
      {"down, half way", {{{down}}}, 500, 128, 1},
      {"at the start", {{{up}}}, 0, 0, 1},
      {"at the last point: ended", {{{up}}}, 1000, 0, 0},
      {"after the last point", {{{up}}}, 5000, 0, 0},
      {"effect time from clkStart", {{{up}, 100, false, 4500}}, 5000, 127, 1},
      {"before clkStart: too early", {{{up}, 100, false, 6000}}, 5000, 0, 1},
      {"looped, folded 250 -> 50", {{{loop, cycle1000}}}, 250, 100, 1},
      {"looped, folded 175 -> 75", {{{loop, cycle1000}}}, 175, 150, 1},
      {"looped, folded onto its last time", {{{loop, cycle1000}}}, 200, 0, 1},
      {"looped, end of the cycle", {{{loop, cycle1000}}}, 1000, 0, 1},
      {"looped, over in cycle", {{{loop, cycle1000}}}, 1001, 0, 0},
      {"looped with an endless cycle folds on",
       {{{loop, {{0, INF}, {1, 1}, 0x002}}}},
       1000250,
       100,
       1},
      {"looped only: cycle 0, over at once", {{{loop}}}, 1, 0, 0},
      {"looped only, at time 0", {{{loop}}}, 0, 0, 1},
      {"looped ending INFINITE is not folded",
       {{{{{0, INF}, {30, 30}, 0x200, true}, {{0, INF}, {1, 1}, 0x002}}}},
       999999,
       30,
       1},
      {"lone INFINITE point holds from the start", {{{{{INF}, {80}}}}}, 0, 80, 1},
      {"lone INFINITE point holds for ever", {{{{{INF}, {80}}}}}, 2000000000, 80, 1},
      {"endless last segment", {{{{{0, INF}, {50, 50}}}}}, 5000000, 50, 1},
      {"first point later: too early", {{{{{300, 400}, {90, 90}}}}}, 299, 0, 1},
      {"first point later: reached", {{{{{300, 400}, {90, 90}}}}}, 300, 90, 1},
      {"effect gain 50", {{{full}, 50}}, 10, 127, 1},
      {"effect and overall gain 50", {{{full}, 50}}, 10, 63, 1, 0x200, 50},
      {"overall gain 0", {{{full}}}, 10, 0, 1, 0x200, 0},
      {"largest over effects",
       {{{{{0, INF}, {100, 100}}}}, {{{{0, INF}, {200, 200}}}}},
       10,
       200,
       1},
      {"largest over vibrations", {{{{{0, INF}, {100, 100}}, full}, 60}}, 10, 153, 1},
      {"gain before the maximum",
       {{{{{0, INF}, {200, 200}}}, 40}, {{{{0, INF}, {100, 100}}}}},
       10,
       100,
       1},
      {"paused contributes nothing", {{{up}, 100, true}}, 500, 0, 1},
      {"paused keeps its flags", {{{up}, 100, true}}, 5000, 0, 1},
      {"paused beside a playing one",
       {{{full}, 100, true}, {{{{0, INF}, {40, 40}}}}},
       10,
       40,
       1},
      {"other zone", {{{{{0, INF}, {99, 99}, 0x002}}}}, 10, 0, 1},
      {"zone matched by its bit", {{{{{0, INF}, {99, 99}, 0x0E0E}}}}, 10, 99, 1, 0x800},
  };
  // Ids run from 1. ComputeZoneAmplitude may clear a vibration's active flag, so each case builds
  // fresh copies and reads the flag after the call.
  for (const Case& c : cases) {
    std::vector<EffectRecord> playing;
    for (size_t i = 0; i < c.effects.size(); ++i) playing.push_back(Playing(c.effects[i], 1 + i));
    EXPECT_EQ(ComputeZoneAmplitude(playing, c.zone, c.now, c.globalGain), c.expected) << c.what;
    EXPECT_EQ(playing[0].vibrations[0].active, c.active) << c.what;
  }
}

// ComputeFrame must match, byte for byte and flag for flag, one ComputeZoneAmplitude call per zone
// byte 1 to 6 plus one filler draw per byte past 6. The fixed seed makes any failing round recur.
TEST(ComputeFrame, MatchesTheZoneByZoneDefinition) {
  std::mt19937 rng(7);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const uint32_t zoneChoices[] = {0x200, 0x002, 0x400, 0x004, 0x800, 0x008,
                                  0x202, 0x0E0E, 0x808, 0x210, 0x606};
  for (int round = 0; round < 400; ++round) {
    std::vector<EffectRecord> a;
    const uint32_t effects = 1 + pick(4);
    for (uint32_t e = 0; e < effects; ++e) {
      Fx fx;
      fx.gain = pick(101);
      fx.paused = pick(6) == 0;
      fx.clkStart = static_cast<int32_t>(pick(3000)) - 500;
      const uint32_t vibs = pick(5);
      for (uint32_t k = 0; k < vibs; ++k) {
        Vib v;
        v.zones = zoneChoices[pick(std::size(zoneChoices))];
        v.looped = pick(3) == 0;
        // One vibration in three starts later than 0, and one step in four repeats a time, giving
        // zero-length segments.
        uint32_t t = pick(3) == 0 ? pick(400) : 0;
        const uint32_t n = 1 + pick(6);
        for (uint32_t i = 0; i < n; ++i) {
          v.times.push_back(t);
          v.amplitudes.push_back(static_cast<uint8_t>(pick(256)));
          t += pick(4) == 0 ? 0 : 1 + pick(700);
        }
        // One vibration in four ends with an INF point at its last amplitude, an endless hold.
        if (pick(4) == 0) {
          v.times.push_back(INF);
          v.amplitudes.push_back(v.amplitudes.back());
        }
        fx.vibrations.push_back(v);
      }
      a.push_back(Playing(fx, e + 1));
    }
    // Some flags already cleared, as an earlier frame may have left them.
    for (EffectRecord& p : a)
      for (VibrationRecord& v : p.vibrations) v.active = pick(5) == 0 ? 0 : 1;
    // Both paths may clear active flags, so each works on its own copy and the flags are compared
    // afterwards.
    std::vector<EffectRecord> b = a;
    const int32_t now = static_cast<int32_t>(pick(5000));
    const uint32_t gain = pick(5) == 0 ? 100 : pick(101);
    // Reports of 1 to 9 bytes: 1 carries no zone byte, 2 to 7 carry one zone fewer than their
    // length, and 8 or 9 add filler bytes.
    const uint32_t frameBytes = 1 + pick(9);

    device::Frame fast{};
    FillerGenerator fillerA;
    ComputeFrame(a, now, gain, fast, frameBytes, fillerA);

    device::Frame slow{};
    FillerGenerator fillerB;
    for (uint32_t i = 1; i < frameBytes; ++i) {
      slow[i] = i <= 6 ? ComputeZoneAmplitude(b, kFrameZoneBits[i - 1], now, gain) : fillerB.Next();
    }
    ASSERT_EQ(fast, slow) << "round " << round;
    for (size_t e = 0; e < a.size(); ++e) {
      for (size_t k = 0; k < a[e].vibrations.size(); ++k) {
        ASSERT_EQ(a[e].vibrations[k].active, b[e].vibrations[k].active)
            << "round " << round << " effect " << e << " vibration " << k;
      }
    }
  }
}

TEST(ComputeFrame, FillerComesFromTheGeneratorAndOnlyTheCountedBytesAreWritten) {
  std::vector<EffectRecord> none;
  FillerGenerator reference;
  const uint8_t f1 = reference.Next(), f2 = reference.Next();
  EXPECT_EQ(f1, 41);  // ((1 * 214013 + 2531011) >> 16) & 0x7FFF = 41
  FillerGenerator filler;
  device::Frame frame;
  frame.fill(0xEE);
  // With no effects the six zone bytes become 0, bytes 7 and 8 take the first two filler draws,
  // and byte 0 keeps 0xEE.
  ComputeFrame(none, 0, 100, frame, 9, filler);
  EXPECT_EQ(frame, (device::Frame{0xEE, 0, 0, 0, 0, 0, 0, f1, f2}));

  frame.fill(0xEE);
  // A 5-byte report writes only bytes 1 to 4; every byte from 5 on keeps 0xEE.
  ComputeFrame(none, 0, 100, frame, 5, filler);
  EXPECT_EQ(frame, (device::Frame{0xEE, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(FrameChanged, ZoneBytesDecideAndAChangeIsSentOnceMore) {
  bool resend = false;
  const device::Frame zero{};
  device::Frame filler{0, 0, 0, 0, 0, 0, 0, 5, 6};
  EXPECT_FALSE(FrameChanged(filler, zero, 9, resend));  // filler and byte 0 never count
  device::Frame byte0{9, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(FrameChanged(byte0, zero, 9, resend));

  device::Frame zone6{0, 0, 0, 0, 0, 0, 1, 0, 0};
  // A change in a zone byte reports true and sets resend. The next call with equal frames then
  // reports true once more and clears it, and after that equal frames report false.
  EXPECT_TRUE(FrameChanged(zone6, zero, 9, resend));
  EXPECT_TRUE(resend);
  EXPECT_TRUE(FrameChanged(zone6, zone6, 9, resend));  // the one resend
  EXPECT_FALSE(resend);
  EXPECT_FALSE(FrameChanged(zone6, zone6, 9, resend));

  // With a 5-byte report only bytes 1 to 4 are compared.
  device::Frame zone5{0, 0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_FALSE(FrameChanged(zone5, zero, 5, resend));
  device::Frame zone4{0, 0, 0, 0, 7, 0, 0, 0, 0};
  EXPECT_TRUE(FrameChanged(zone4, zero, 5, resend));
}

}  // namespace
}  // namespace tremmox::engine
