/*
 * Tests of the effect store behind VibroEngine, each run on its own TestEngine so no state carries
 * from one test to the next. They cover removal by owner through Close and Reset, cloning,
 * vibration identifiers shared between a source and its clones, per-effect and overall gain,
 * amplitude scaling, length computation, and outputs left alone by failed queries. The largest
 * part checks the marking rule: a change to a playing effect sets its updatePending and the
 * engine's effectsChanged, while the same change to an idle effect sets neither. ReplaceEffect is
 * used to build records in states that the other calls cannot reach directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/compute_length.h"
#include "engine/tests/test_engine.h"

namespace tremmox::engine {
namespace {

using testing::Points;
using testing::TestEngine;

// Two points, at times 0 and 100 with amplitudes 10 and 20, so count() is 2.
const Points kShort{{0, 100}, {10, 20}};

// A stored effect that counts as playing (repeats not 0) with no mark set and
// effectsChanged still clear: the state of a freshly cloned playing effect.
// The loader's ReplaceEffect takes a whole record, so it can make one.
uint32_t PlayingUnmarked(TestEngine& e, int32_t owner = 2) {
  const uint32_t id = e->CreateEffect(owner);
  EffectRecord record;
  // A repeats value other than 0 is what makes the effect count as playing; the record's other
  // fields keep their defaults.
  record.repeats = 3;
  EXPECT_TRUE(e->ReplaceEffect(id, record));
  // Whether ReplaceEffect marks depends on the effect it replaces, which here was freshly created
  // with repeats 0, so nothing is marked yet.
  EXPECT_FALSE(e->effectsChanged());
  return id;
}

TEST(Store, CloseAndResetRemoveExactlyTheOwnersEffects) {
  // Runs the whole scenario once with Close and once with Reset, so both calls are checked for the
  // same removal by owner.
  for (const bool useClose : {true, false}) {
    TestEngine e;
    const uint32_t a1 = e->CreateEffect(2);
    const uint32_t b1 = e->CreateEffect(3);
    uint32_t a2 = 0;
    ASSERT_TRUE(e->CloneEffect(a1, &a2));  // the copy keeps the source's owner
    uint32_t b2 = 0;
    ASSERT_TRUE(e->CloneEffect(b1, &b2));

    // An owner without effects changes nothing.
    useClose ? e->Close(9) : e->Reset(9);
    // Four: the two created effects and their two clones, all still present after the call for the
    // unknown owner 9.
    EXPECT_EQ(e->StoredEffectCount(), 4u);
    EXPECT_FALSE(e->effectsChanged());

    // Owner 2 holds a1 and its clone a2, so both must go while owner 3's pair stays.
    useClose ? e->Close(2) : e->Reset(2);
    EXPECT_TRUE(e->effectsChanged());
    EXPECT_FALSE(e->StoredEffect(a1));
    EXPECT_FALSE(e->StoredEffect(a2));
    ASSERT_TRUE(e->StoredEffect(b1));
    ASSERT_TRUE(e->StoredEffect(b2));
    EXPECT_EQ(e->StoredEffect(b2)->ownerId, 3);
  }
}

TEST(Store, CloneCopiesEverythingUnderANewIdentifier) {
  TestEngine e;
  const uint32_t src = e->CreateEffect(5);
  const uint32_t v = e.AddVibration(src, kShort, 0x0202, true);
  // Gain 40, seven repeats and the paused flag are set on the source, so the clone can show that
  // each one was copied.
  ASSERT_TRUE(e->SetEffectGain(src, 40));
  ASSERT_EQ(e->StartEffect(src, 7), 0);
  ASSERT_EQ(e->PauseEffect(src), 0);

  uint32_t copyId = 0;
  ASSERT_TRUE(e->CloneEffect(src, &copyId));
  EXPECT_NE(copyId, src);
  const EffectRecord copy = *e->StoredEffect(copyId);
  const EffectRecord orig = *e->StoredEffect(src);
  EXPECT_EQ(copy.ownerId, 5);
  EXPECT_EQ(copy.gain, 40u);
  EXPECT_EQ(copy.repeats, 7u);  // a copy of a playing effect counts as playing
  EXPECT_EQ(copy.paused, 1);
  // Compared with the source rather than a fixed value, because StartEffect and PauseEffect have
  // already marked the source.
  EXPECT_EQ(copy.updatePending, orig.updatePending);
  ASSERT_EQ(copy.vibrations.size(), 1u);
  // The clone keeps the same vibration identifier instead of drawing a new one; the next test
  // depends on this sharing.
  EXPECT_EQ(copy.vibrations[0].id, v);
  EXPECT_EQ(copy.vibrations[0].looped, 1);
  EXPECT_EQ(copy.vibrations[0].zones, 0x0202u);
  EXPECT_EQ(copy.vibrations[0].times, kShort.times);
  EXPECT_EQ(copy.vibrations[0].amplitudes, kShort.amplitudes);
}

TEST(Store, SharedVibrationIdentifiersReachTheDocumentedRecord) {
  TestEngine e;
  const uint32_t src = e->CreateEffect(2);
  const uint32_t v = e.AddVibration(src, kShort, 0x0200);
  uint32_t clone = 0;
  ASSERT_TRUE(e->CloneEffect(src, &clone));

  // UpdateVibration names its effect: only the clone's copy changes.
  const Points moved{{0, 300, 400}, {1, 2, 3}};
  // Result 0 is success; the clone is named, so the source's copy keeps kShort and zones 0x0200.
  ASSERT_EQ(e->UpdateVibration(clone, v, 0x0004, moved.times.data(), moved.amplitudes.data(),
                               moved.count()),
            0);
  EXPECT_EQ(e->StoredEffect(src)->vibrations[0].times, kShort.times);
  EXPECT_EQ(e->StoredEffect(src)->vibrations[0].zones, 0x0200u);

  // The queries answer from the last effect in store order: the clone.
  uint32_t zones = 0, count = 0;
  // Preset to 5 so that the write of 0 can be seen; 0 is expected because the vibration was added
  // unlooped.
  BOOL looped = 5;
  EXPECT_TRUE(e->GetVibrationInfoEx(v, &zones, &looped, &count));
  EXPECT_EQ(zones, 0x0004u);
  EXPECT_EQ(looped, 0);
  EXPECT_EQ(count, 3u);
  uint32_t times[3] = {};
  uint8_t amps[3] = {};
  EXPECT_TRUE(e->GetVibrationPoints(v, &count, times, amps));
  EXPECT_EQ(std::vector<uint32_t>(times, times + 3), moved.times);
  EXPECT_EQ(std::vector<uint8_t>(amps, amps + 3), moved.amplitudes);

  // Delete takes the first holder in store order: the source, then the clone.
  EXPECT_EQ(e->DeleteEffectVibration(v), 0);
  EXPECT_TRUE(e->StoredEffect(src)->vibrations.empty());
  EXPECT_EQ(e->StoredEffect(clone)->vibrations.size(), 1u);
  // UpdateVibration naming an effect that lacks it.
  EXPECT_EQ(e->UpdateVibration(src, v, 0x0200, kShort.times.data(), kShort.amplitudes.data(),
                               kShort.count()),
            2);
  // The source no longer holds v, so the second delete takes the clone's copy.
  EXPECT_EQ(e->DeleteEffectVibration(v), 0);
  // With no holder left, the third delete gives 2.
  EXPECT_EQ(e->DeleteEffectVibration(v), 2);
}

TEST(Store, UpdateVibrationResults) {
  TestEngine e;
  const uint32_t id = e->CreateEffect(2);
  const uint32_t v = e.AddVibration(id, kShort, 0x0200, true);
  const Points bad{{0, 0}, {1, 1}};
  // Valid points but no effect 999: result 1.
  EXPECT_EQ(e->UpdateVibration(999, v, 0x0200, kShort.times.data(), kShort.amplitudes.data(), 2),
            1);
  // Invalid points give 2, whether or not the effect exists.
  EXPECT_EQ(e->UpdateVibration(999, v, 0x0200, bad.times.data(), bad.amplitudes.data(), 2), 2);
  // Two points both at time 0 are rejected on an existing effect as well.
  EXPECT_EQ(e->UpdateVibration(id, v, 0x0200, bad.times.data(), bad.amplitudes.data(), 2), 2);
  // An unknown vibration in an existing effect also gives 2, the same code as invalid points.
  EXPECT_EQ(e->UpdateVibration(id, v + 1, 0x0200, kShort.times.data(), kShort.amplitudes.data(),
                               2),
            2);
  // UpdateVibration takes no looped argument, so the flag set when the vibration was added
  // survives.
  EXPECT_EQ(e->StoredEffect(id)->vibrations[0].looped, 1);  // kept by an update
}

TEST(Store, GainsPerEffectAndOverall) {
  TestEngine e;
  const uint32_t id = e->CreateEffect(2);
  uint32_t gain = 0, count = 9;
  ASSERT_TRUE(e->GetEffectInfo(id, &gain, &count));
  // A new effect starts at gain 100 with no vibrations.
  EXPECT_EQ(gain, 100u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(e->SetEffectGain(id, 30));
  // Setting the gain it already has still returns true.
  EXPECT_TRUE(e->SetEffectGain(id, 30));
  ASSERT_TRUE(e->GetEffectInfo(id, &gain, &count));
  EXPECT_EQ(gain, 30u);
  EXPECT_FALSE(e->SetEffectGain(999, 30));

  EXPECT_EQ(e->globalGain(), 100u);
  e->SetGain(0);
  EXPECT_EQ(e->globalGain(), 0u);
  // Changing the overall gain marks nothing, because no stored effect changed.
  EXPECT_FALSE(e->effectsChanged());
}

TEST(Store, AmplitudeScaling) {
  struct Case {
    std::vector<uint32_t> percents;  // applied in turn: scaling compounds
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };
  // Worked values: 255 at 50% gives 127.5, truncated to 127, and 1 gives 0. At 200%, 127 gives 254
  // and 200 gives 400, clamped to 255. At 150%, 171 gives 256.5, also clamped. Compounding 50 then
  // 200 turns 255 into 127 and then 254. The largest uint32 percent leaves 0 at 0 and clamps 1 to
  // 255.
  const Case cases[] = {
      {{50}, {255, 1}, {127, 0}},
      {{200}, {200, 127}, {255, 254}},
      {{150}, {170, 171}, {255, 255}},
      {{0}, {255, 9}, {0, 0}},
      {{100}, {255, 1}, {255, 1}},
      {{50, 50}, {200, 255}, {50, 63}},
      {{50, 200}, {255, 3}, {254, 2}},
      {{0xFFFFFFFFu}, {0, 1}, {0, 255}},
  };
  for (const Case& c : cases) {
    TestEngine e;
    const uint32_t id = e->CreateEffect(2);
    std::vector<uint32_t> times{0, 100};
    ASSERT_EQ(c.before.size(), 2u);
    const uint32_t v = e.AddVibration(id, Points{times, c.before});
    // Each percent is applied as its own call, working on the amplitudes the previous call left.
    for (uint32_t p : c.percents) ASSERT_EQ(e->UpdateEffectAmplitudes(id, p), 0);
    uint32_t count = 0, outTimes[2];
    uint8_t outAmps[2];
    e->GetVibrationPoints(v, &count, outTimes, outAmps);
    EXPECT_EQ(std::vector<uint8_t>(outAmps, outAmps + 2), c.after)
        << "first percent " << c.percents[0];
    EXPECT_EQ(std::vector<uint32_t>(outTimes, outTimes + 2), times);
  }
  TestEngine e;
  // An unknown effect gives 1.
  EXPECT_EQ(e->UpdateEffectAmplitudes(999, 50), 1);
  // No validation runs again: an endless point may be scaled to zero.
  const uint32_t id = e->CreateEffect(2);
  // A time of kInfinite marks an endless point, as the Lengths cases show.
  const uint32_t v = e.AddVibration(id, Points{{0, kInfinite}, {10, 10}});
  ASSERT_EQ(e->UpdateEffectAmplitudes(id, 0), 0);
  EXPECT_EQ(e->StoredEffect(id)->vibrations[0].amplitudes, (std::vector<uint8_t>{0, 0}));
  // A nonzero identifier confirms that the add succeeded; AddVibration returns 0 on failure.
  EXPECT_NE(v, 0u);
}

TEST(Store, Lengths) {
  const uint32_t INF = kInfinite;
  struct Vib {
    Points points;
    bool looped;
  };
  struct Case {
    const char* what;
    std::vector<Vib> vibrations;
    int32_t cycle;        // ComputeLength
    uint32_t length;      // GetEffectLength
    uint8_t infinite;     // its flag, preset 0
  };
  // In these cases ComputeLength ignores looped vibrations. It gives -1 when an unlooped vibration
  // has an endless point; otherwise it gives the largest last time among unlooped vibrations, or 0
  // if there are none. GetEffectLength gives the largest finite time among unlooped vibrations,
  // 500 for "0, 500, INFINITE" and 0 for a lone INFINITE, and sets the flag when an endless point
  // is found.
  const Case cases[] = {
      {"no vibrations", {}, 0, 0, 0},
      {"only looped", {{{{0, 5000}, {1, 1}}, true}}, 0, 0, 0},
      {"looped and 500", {{{{0, 5000}, {1, 1}}, true}, {{{0, 500}, {1, 1}}, false}}, 500, 500, 0},
      {"looped, 500 and INFINITE",
       {{{{0, 5000}, {1, 1}}, true}, {{{0, 500}, {1, 1}}, false}, {{{0, INF}, {9, 9}}, false}},
       -1,
       500,
       1},
      {"1000 beside a looped 5000",
       {{{{0, 1000}, {100, 100}}, false}, {{{0, 5000}, {1, 1}}, true}},
       1000,
       1000,
       0},
      {"0, 500, INFINITE", {{{{0, 500, INF}, {1, 7, 7}}, false}}, -1, 500, 1},
      {"looped INFINITE does not count", {{{{0, INF}, {9, 9}}, true}}, 0, 0, 0},
      {"lone INFINITE", {{{{INF}, {9}}, false}}, -1, 0, 1},
  };
  for (const Case& c : cases) {
    TestEngine e;
    const uint32_t id = e->CreateEffect(2);
    // All vibrations use zone 0x200; a return of 0 would mean the points were rejected.
    for (const Vib& v : c.vibrations) ASSERT_NE(e.AddVibration(id, v.points, 0x200, v.looped), 0u);
    EXPECT_EQ(ComputeLength(*e->StoredEffect(id)), c.cycle) << c.what;
    uint8_t infinite = 0;
    EXPECT_EQ(e->GetEffectLength(id, &infinite), c.length) << c.what;
    EXPECT_EQ(infinite, c.infinite) << c.what;
    // The flag is only ever set, never cleared.
    infinite = 1;
    e->GetEffectLength(id, &infinite);
    EXPECT_EQ(infinite, 1) << c.what;
  }
  TestEngine e;
  uint8_t infinite = 0;
  // For an unknown effect the length is 0 and the flag is not touched.
  EXPECT_EQ(e->GetEffectLength(999, &infinite), 0u);
  EXPECT_EQ(infinite, 0);
}

TEST(Store, FailedQueriesLeaveOutputsUntouched) {
  TestEngine e;
  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, kShort);
  // Each output starts with its own distinct value, so any write by a query shows up in the checks
  // below.
  uint32_t gain = 11, count = 12, ids[2] = {13, 14}, zones = 15, times[2] = {16, 17};
  BOOL looped = 18;
  uint8_t amps[2] = {19, 20};
  EXPECT_FALSE(e->GetEffectInfo(999, &gain, &count));
  EXPECT_FALSE(e->GetEffectVibrations(999, &count, ids));
  // The vibration queries return true for the unknown identifier 999 but write none of their
  // outputs.
  EXPECT_TRUE(e->GetVibrationInfoEx(999, &zones, &looped, &count));
  EXPECT_TRUE(e->GetVibrationInfoEx(999, &zones, nullptr, &count));
  EXPECT_TRUE(e->GetVibrationPoints(999, &count, times, amps));
  EXPECT_EQ(gain, 11u);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(ids[0], 13u);
  EXPECT_EQ(ids[1], 14u);
  EXPECT_EQ(zones, 15u);
  EXPECT_EQ(looped, 18);
  EXPECT_EQ(times[0], 16u);
  EXPECT_EQ(amps[1], 20);

  // A null looped pointer is skipped on success too.
  EXPECT_TRUE(e->GetVibrationInfoEx(1, &zones, nullptr, &count));
  // Identifier 1 is the vibration added above, with kShort's two points and the default zone
  // 0x0200.
  EXPECT_EQ(zones, 0x0200u);
  EXPECT_EQ(count, 2u);
}

TEST(Store, VibrationsListedInOrderWithExtraZoneBitsKept) {
  TestEngine e;
  const uint32_t id = e->CreateEffect(2);
  // Zones are stored exactly as given; neither value is masked.
  const uint32_t v1 = e.AddVibration(id, kShort, 0x20E);
  const uint32_t v2 = e.AddVibration(id, kShort, 0x21E);
  uint32_t count = 0, ids[2] = {};
  // The identifiers come back in the order the vibrations were added.
  ASSERT_TRUE(e->GetEffectVibrations(id, &count, ids));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], v1);
  EXPECT_EQ(ids[1], v2);
  uint32_t zones = 0;
  e->GetVibrationInfoEx(v2, &zones, nullptr, &count);
  EXPECT_EQ(zones, 0x21Eu);
}

// Changes to a playing effect mark it for the tick; the same changes to an
// effect that does not play mark nothing.
TEST(Store, PlayingChangeRule) {
  struct Op {
    const char* what;
    bool marks;  // on a playing effect
    std::function<void(TestEngine&, uint32_t effect, uint32_t vibration)> run;
  };
  const Points pts{{0, 50}, {1, 2}};
  // Each entry pairs an operation with whether it marks a playing effect; both states are run, so
  // there are 16 runs in all.
  const Op ops[] = {
      {"SetVibration", true, [&](TestEngine& e, uint32_t id, uint32_t) { e.AddVibration(id, pts); }},
      {"UpdateVibration", true,
       [&](TestEngine& e, uint32_t id, uint32_t v) {
         e->UpdateVibration(id, v, 0x200, pts.times.data(), pts.amplitudes.data(), 2);
       }},
      {"DeleteEffectVibration", true,
       [](TestEngine& e, uint32_t, uint32_t v) { e->DeleteEffectVibration(v); }},
      {"UpdateEffectAmplitudes", true,
       [](TestEngine& e, uint32_t id, uint32_t) { e->UpdateEffectAmplitudes(id, 100); }},
      {"SetEffectGain, a new gain", true,
       [](TestEngine& e, uint32_t id, uint32_t) { e->SetEffectGain(id, 50); }},
      {"SetEffectGain, the same gain", false,
       [](TestEngine& e, uint32_t id, uint32_t) { e->SetEffectGain(id, 100); }},
      {"SetGain", false, [](TestEngine& e, uint32_t, uint32_t) { e->SetGain(20); }},
      {"failed UpdateVibration", false,
       [&](TestEngine& e, uint32_t id, uint32_t v) {
         // v + 100 names no vibration, so the update fails and leaves the effect as it was.
         e->UpdateVibration(id, v + 100, 0x200, pts.times.data(), pts.amplitudes.data(), 2);
       }},
  };
  for (const Op& op : ops) {
    for (const bool playing : {false, true}) {
      // An effect holding one vibration, playing or not, with no mark set.
      TestEngine e;
      const uint32_t id = e->CreateEffect(2);
      EffectRecord record;
      // Repeats 3 makes the effect count as playing; 0 leaves it idle.
      record.repeats = playing ? 3 : 0;
      VibrationRecord vib;
      // The identifier is drawn from the engine, so the ops' lookups can find this vibration.
      vib.id = e->DrawVibrationId();
      vib.zones = 0x200;
      vib.times = kShort.times;
      vib.amplitudes = kShort.amplitudes;
      record.vibrations.push_back(vib);
      // Replacing a freshly created, idle effect marks nothing, so every op starts with no mark
      // set.
      ASSERT_TRUE(e->ReplaceEffect(id, record));
      ASSERT_FALSE(e->effectsChanged());

      op.run(e, id, vib.id);
      // A mark is expected only when the effect plays and the op is one that marks.
      const bool expected = playing && op.marks;
      EXPECT_EQ(e->StoredEffect(id)->updatePending, expected ? 1 : 0)
          << op.what << " playing=" << playing;
      EXPECT_EQ(e->effectsChanged(), expected) << op.what << " playing=" << playing;
    }
  }
}

TEST(Store, AmplitudeScalingOfAnEffectWithoutVibrationsMarksNothing) {
  TestEngine e;
  const uint32_t id = PlayingUnmarked(e);
  // The call succeeds, but with no vibrations nothing changes, so even a playing effect stays
  // unmarked.
  EXPECT_EQ(e->UpdateEffectAmplitudes(id, 50), 0);
  EXPECT_EQ(e->StoredEffect(id)->updatePending, 0);
  EXPECT_FALSE(e->effectsChanged());
}

TEST(Store, DeleteEffectSetsEffectsChangedAlone) {
  TestEngine e;
  const uint32_t a = e->CreateEffect(2);
  const uint32_t b = e->CreateEffect(2);
  EXPECT_EQ(e->DeleteEffect(999), 1);
  EXPECT_FALSE(e->effectsChanged());
  EXPECT_EQ(e->DeleteEffect(a), 0);  // not playing, still sets the flag
  EXPECT_TRUE(e->effectsChanged());
  EXPECT_FALSE(e->StoredEffect(a));
  EXPECT_TRUE(e->StoredEffect(b));
  // A second delete of the same identifier finds nothing and gives 1.
  EXPECT_EQ(e->DeleteEffect(a), 1);
}

TEST(Store, ReplaceEffectKeepsIdentityAndMarksOnlyAPlayingEffect) {
  TestEngine e;
  const uint32_t quiet = e->CreateEffect(4);
  EffectRecord loaded;
  // The loaded id and owner are not taken: the stored record keeps quiet's id and owner 4, while
  // clkLength 300 and the vibration are copied.
  loaded.id = 12345;
  loaded.ownerId = 99;
  loaded.gain = 100;
  loaded.clkLength = 300;
  VibrationRecord v;
  v.id = e->DrawVibrationId();
  v.zones = 0x0E0E;
  v.times = {0, 300};
  v.amplitudes = {0, 200};
  loaded.vibrations.push_back(v);
  ASSERT_TRUE(e->ReplaceEffect(quiet, loaded));
  EffectRecord stored = *e->StoredEffect(quiet);
  EXPECT_EQ(stored.id, quiet);
  EXPECT_EQ(stored.ownerId, 4);
  EXPECT_EQ(stored.clkLength, 300);
  EXPECT_EQ(stored.vibrations.size(), 1u);
  EXPECT_EQ(stored.updatePending, 0);
  EXPECT_FALSE(e->effectsChanged());

  const uint32_t playing = e->CreateEffect(4);
  // Two repeats make this effect playing before the replace.
  ASSERT_EQ(e->StartEffect(playing, 2), 0);
  EffectRecord fresh;  // what the loader builds: repeats 0
  // The fresh record has repeats 0, yet the effect is marked because the effect it replaces was
  // playing.
  ASSERT_TRUE(e->ReplaceEffect(playing, fresh));
  stored = *e->StoredEffect(playing);
  EXPECT_EQ(stored.repeats, 0u);
  EXPECT_EQ(stored.updatePending, 1);
  EXPECT_TRUE(e->effectsChanged());

  // ReplaceEffect returns false for an unknown id.
  EXPECT_FALSE(e->ReplaceEffect(999, fresh));
}

TEST(Marks, EachOperationMarksTheStoredEffect) {
  struct Case {
    const char* what;
    std::function<int(VibroEngine&, uint32_t)> op;
    uint32_t repeats;
    uint8_t paused;
  };
  // Every case starts from an effect started with 5 and paused (pauseClock
  // cannot be set from outside; StopEffect's reset of it is read below).
  const Case cases[] = {
      {"start", [](VibroEngine& e, uint32_t id) { return e.StartEffect(id, 0xFFFFFFFE); },
       0xFFFFFFFE, 1},
      {"stop", [](VibroEngine& e, uint32_t id) { return e.StopEffect(id); }, 0, 0},
      {"pause", [](VibroEngine& e, uint32_t id) { return e.PauseEffect(id); }, 5, 1},
      {"resume", [](VibroEngine& e, uint32_t id) { return e.ResumeEffect(id); }, 5, 0},
  };
  for (const Case& c : cases) {
    TestEngine e;
    const uint32_t id = e->CreateEffect(2);
    EffectRecord record;
    record.repeats = 5;
    record.paused = 1;
    // pauseClock is set through ReplaceEffect so that its reset by StopEffect can be checked.
    record.pauseClock = 777;
    ASSERT_TRUE(e->ReplaceEffect(id, record));
    ASSERT_FALSE(e->effectsChanged());

    // An unknown id gives 1 and sets no change flag.
    EXPECT_EQ(c.op(*e.engine, 999), 1) << c.what;
    EXPECT_FALSE(e->effectsChanged()) << c.what;

    EXPECT_EQ(c.op(*e.engine, id), 0) << c.what;
    const EffectRecord after = *e->StoredEffect(id);
    // Start stores the repeat count as given, stop clears it to 0, and pause and resume keep 5
    // while setting or clearing paused.
    EXPECT_EQ(after.repeats, c.repeats) << c.what;
    EXPECT_EQ(after.paused, c.paused) << c.what;
    EXPECT_EQ(after.pauseClock, std::string(c.what) == "stop" ? 0 : 777) << c.what;
    EXPECT_EQ(after.updatePending, 1) << c.what;
    EXPECT_TRUE(e->effectsChanged()) << c.what;
  }
}

TEST(Marks, PausingAStoppedEffectOnlySetsItsFlag) {
  TestEngine e;
  const uint32_t id = e->CreateEffect(2);
  // Pausing an effect that was never started succeeds and sets paused, while repeats stays 0.
  EXPECT_EQ(e->PauseEffect(id), 0);
  const EffectRecord after = *e->StoredEffect(id);
  EXPECT_EQ(after.paused, 1);
  EXPECT_EQ(after.repeats, 0u);
}

}  // namespace
}  // namespace tremmox::engine
