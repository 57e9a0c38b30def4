/*
 * Exercises the interface object directly: argument checks that refuse with E_INVALIDARG before
 * any engine call or output write, failures that come from the engine instead, two-point simple
 * vibrations, loading with the loader's code passed out, identity and reference counts, and how
 * objects share one effect store. Object owns one reference made through CreateTremmoxIface and
 * exposes the concrete class for ownerId. Effects carry the owner number of the object that made
 * them, clones keep their source's, and an object's last Release or tmReset removes only effects
 * with its number, while Server().liveObjects counts the objects alive.
 */
#include "api/tremmox_iface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "api/server_state.h"
#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

// Owns one reference to an interface object.
struct Object {
  // Casts through ITremmox first because the void* holds an ITremmox pointer; a direct cast to the
  // class would skip any adjustment from base to derived.
  Object() {
    void* raw = nullptr;
    EXPECT_EQ(CreateTremmoxIface(&raw), S_OK);
    iface = static_cast<CTremmoxIface*>(static_cast<ITremmox*>(raw));
  }
  ~Object() {
    if (iface != nullptr) iface->Release();
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ITremmox* operator->() const { return iface; }
  // Drops the reference early and clears the pointer so the destructor does not release it a
  // second time.
  void Release() {
    iface->Release();
    iface = nullptr;
  }
  CTremmoxIface* iface = nullptr;
};

// Pattern put into every output before the refused calls, so any write shows as a changed value.
constexpr uint32_t kSentinel = 0xA5A5A5A5;

uint32_t NewEffect(Object& o) {
  uint32_t id = 0;
  EXPECT_EQ(o->tmCreateEffect(&id), S_OK);
  return id;
}

// Adds a two-point vibration rising from amplitude 0 at time 0 to 200 at time 100, on all zones
// unless told otherwise.
uint32_t AddRamp(Object& o, uint32_t effect, uint32_t zones = kAllZones) {
  const uint32_t times[] = {0, 100};
  const uint8_t amps[] = {0, 200};
  uint32_t vib = 0;
  EXPECT_EQ(o->tmSetVibration(effect, zones, times, amps, 2, &vib), S_OK);
  return vib;
}

// Uses tmGetEffectInfo as the probe: it succeeds only for an effect the store still holds.
bool EffectExists(Object& o, uint32_t effect) {
  uint32_t gain = 0, count = 0;
  return o->tmGetEffectInfo(effect, &gain, &count) == S_OK;
}

TEST(TremmoxIface, PointerAndRangeChecksRefuseWithoutWriting) {
  Object o;
  const uint32_t effect = NewEffect(o);
  const uint32_t vib = AddRamp(o, effect);
  const uint32_t times[] = {0, 100};
  const uint8_t amps[] = {10, 10};
  uint32_t u = kSentinel, v = kSentinel;
  int32_t s = static_cast<int32_t>(kSentinel);
  uint8_t b = 0xA5;
  BOOL flag = static_cast<BOOL>(kSentinel);
  // Only the first element gets the marker and the rest is zero; the loop below checks element 0
  // alone.
  char16_t text[96] = {u'#'};
  char serial[64] = {'#'};
  uint32_t ids[4] = {kSentinel};
  uint8_t ampsOut[4] = {0xA5};

  // Each row is one call that must be refused: a null output, identifier 0, zero zones, length or
  // count, a gain above 100 or INFINITE, and a serial buffer smaller than 41 bytes.
  const struct {
    const char* call;
    std::function<HRESULT()> run;
  } cases[] = {
      {"TmGetApiVersion(null)", [&] { return o->TmGetApiVersion(nullptr); }},
      {"TmGetStatus(null)", [&] { return o->TmGetStatus(nullptr); }},
      {"TmGetSerialNumber(null, 41)", [&] { return o->TmGetSerialNumber(nullptr, 41); }},
      {"TmGetSerialNumber(buf, 40)", [&] { return o->TmGetSerialNumber(serial, 40); }},
      {"tmOpen(null)", [&] { return o->tmOpen(nullptr); }},
      {"tmSetGain(101)", [&] { return o->tmSetGain(101); }},
      {"tmSetGain(INFINITE)", [&] { return o->tmSetGain(INFINITE); }},
      {"tmCreateEffect(null)", [&] { return o->tmCreateEffect(nullptr); }},
      {"tmSetSimpleVibration(.., null)",
       [&] { return o->tmSetSimpleVibration(effect, kAllZones, 0, 10, 5, nullptr); }},
      {"tmSetSimpleVibration(0, ..)",
       [&] { return o->tmSetSimpleVibration(0, kAllZones, 0, 10, 5, &u); }},
      {"tmSetVibration(.., null times)",
       [&] { return o->tmSetVibration(effect, kAllZones, nullptr, amps, 2, &u); }},
      {"tmSetVibration(.., null amplitudes)",
       [&] { return o->tmSetVibration(effect, kAllZones, times, nullptr, 2, &u); }},
      {"tmSetVibration(0, ..)", [&] { return o->tmSetVibration(0, kAllZones, times, amps, 2, &u); }},
      {"tmSetVibrationEx(.., null id)",
       [&] { return o->tmSetVibrationEx(effect, kAllZones, 0, times, amps, 2, nullptr); }},
      {"tmStartEffect(0, 1)", [&] { return o->tmStartEffect(0, 1); }},
      {"tmStartEffect(e, 0)", [&] { return o->tmStartEffect(effect, 0); }},
      {"tmStopEffect(0)", [&] { return o->tmStopEffect(0); }},
      {"tmPauseEffect(0)", [&] { return o->tmPauseEffect(0); }},
      {"tmResumeEffect(0)", [&] { return o->tmResumeEffect(0); }},
      {"tmUpdateSimpleVibration(0, ..)",
       [&] { return o->tmUpdateSimpleVibration(0, vib, kAllZones, 0, 10, 5); }},
      {"tmUpdateSimpleVibration(e, 0, ..)",
       [&] { return o->tmUpdateSimpleVibration(effect, 0, kAllZones, 0, 10, 5); }},
      {"tmUpdateSimpleVibration(zones 0)",
       [&] { return o->tmUpdateSimpleVibration(effect, vib, 0, 0, 10, 5); }},
      {"tmUpdateSimpleVibration(length 0)",
       [&] { return o->tmUpdateSimpleVibration(effect, vib, kAllZones, 0, 0, 5); }},
      {"tmUpdateVibration(count 0)",
       [&] { return o->tmUpdateVibration(effect, vib, kAllZones, times, amps, 0); }},
      {"tmUpdateVibration(null times)",
       [&] { return o->tmUpdateVibration(effect, vib, kAllZones, nullptr, amps, 2); }},
      {"tmUpdateVibration(zones 0)",
       [&] { return o->tmUpdateVibration(effect, vib, 0, times, amps, 2); }},
      {"tmUpdateEffectAmplitudes(0, ..)", [&] { return o->tmUpdateEffectAmplitudes(0, 50); }},
      {"tmDeleteEffectVibration(0)", [&] { return o->tmDeleteEffectVibration(0); }},
      {"tmDeleteEffect(0)", [&] { return o->tmDeleteEffect(0); }},
      {"tmLoadEffectFromFile(0, ..)", [&] { return o->tmLoadEffectFromFile(0, u"x.xml", &u); }},
      {"tmLoadEffectFromFile(e, null)",
       [&] { return o->tmLoadEffectFromFile(effect, nullptr, &u); }},
      {"tmGetEffectLength(0, ..)", [&] { return o->tmGetEffectLength(0, &u, &b); }},
      {"tmGetEffectLength(e, null, ..)", [&] { return o->tmGetEffectLength(effect, nullptr, &b); }},
      {"tmGetEffectLength(e, .., null)", [&] { return o->tmGetEffectLength(effect, &u, nullptr); }},
      {"tmValidateVibration(null, ..)",
       [&] { return o->tmValidateVibration(nullptr, kAllZones, 2, times, amps); }},
      {"tmValidateVibration(.., null times)",
       [&] { return o->tmValidateVibration(&u, kAllZones, 2, nullptr, amps); }},
      {"tmGetErrorDescriptionByCode(null)",
       [&] { return o->tmGetErrorDescriptionByCode(0, 1033, nullptr); }},
      {"tmGetEffectInfo(null gain)", [&] { return o->tmGetEffectInfo(effect, nullptr, &v); }},
      {"tmGetEffectVibrations(null ids)",
       [&] { return o->tmGetEffectVibrations(effect, &u, nullptr); }},
      {"tmGetVibrationInfo(null zones)", [&] { return o->tmGetVibrationInfo(vib, nullptr, &v); }},
      {"tmGetVibrationPoints(null amplitudes)",
       [&] { return o->tmGetVibrationPoints(vib, &u, ids, nullptr); }},
      {"tmCloneEffect(null)", [&] { return o->tmCloneEffect(effect, nullptr); }},
      {"tmSetEffectGain(101)", [&] { return o->tmSetEffectGain(effect, 101); }},
      {"tmGetVibrationInfoEx(null count)",
       [&] { return o->tmGetVibrationInfoEx(vib, &u, &flag, nullptr); }},
      {"tmLoadEffectFromString(0, ..)", [&] { return o->tmLoadEffectFromString(0, "<a/>", &u); }},
      {"tmLoadEffectFromString(e, null)",
       [&] { return o->tmLoadEffectFromString(effect, nullptr, &u); }},
      {"tmGetMaxNonInfiniteVibrationLength(null)",
       [&] { return o->tmGetMaxNonInfiniteVibrationLength(nullptr); }},
  };
  // After every row all outputs are checked, not only those that row passed, so a write through
  // any of the shared variables is caught.
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(), E_INVALIDARG) << c.call;
    EXPECT_EQ(u, kSentinel) << c.call;
    EXPECT_EQ(v, kSentinel) << c.call;
    EXPECT_EQ(s, static_cast<int32_t>(kSentinel)) << c.call;
    EXPECT_EQ(b, 0xA5) << c.call;
    EXPECT_EQ(flag, static_cast<BOOL>(kSentinel)) << c.call;
    EXPECT_EQ(text[0], u'#') << c.call;
    EXPECT_EQ(serial[0], '#') << c.call;
    EXPECT_EQ(ids[0], kSentinel) << c.call;
    EXPECT_EQ(ampsOut[0], 0xA5) << c.call;
  }
  // The checked calls reached no engine operation: the vibration is as made.
  uint32_t count = 0, gotTimes[2] = {}, zones = 0;
  uint8_t gotAmps[2] = {};
  ASSERT_EQ(o->tmGetVibrationPoints(vib, &count, gotTimes, gotAmps), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(gotAmps[1], 200);
  ASSERT_EQ(o->tmGetVibrationInfo(vib, &zones, &count), S_OK);
  EXPECT_EQ(zones, kAllZones);
}

TEST(TremmoxIface, ChecksGoNoFurtherThanTheirRow) {
  Object o;
  const uint32_t effect = NewEffect(o);
  uint32_t gain = kSentinel, count = kSentinel, clone = kSentinel;
  // Any percent is accepted; an effect that does not exist is an engine failure.
  EXPECT_EQ(o->tmUpdateEffectAmplitudes(effect, 0xFFFFFFFF), S_OK);
  // An unknown effect here gets past the check and fails in the engine with E_FAIL.
  EXPECT_EQ(o->tmUpdateEffectAmplitudes(0xFFFFFF00, 50), E_FAIL);
  // Effect 0 is not refused by the check, but no effect has it.
  EXPECT_EQ(o->tmGetEffectInfo(0, &gain, &count), E_INVALIDARG);
  // For these three queries an unknown identifier also gives E_INVALIDARG, and none of their
  // outputs is written.
  EXPECT_EQ(o->tmGetEffectVibrations(0xFFFFFF00, &count, &gain), E_INVALIDARG);
  EXPECT_EQ(o->tmCloneEffect(0xFFFFFF00, &clone), E_INVALIDARG);
  EXPECT_EQ(gain, kSentinel);
  EXPECT_EQ(count, kSentinel);
  EXPECT_EQ(clone, kSentinel);
  // tmSetEffectGain does not test the identifier itself.
  EXPECT_EQ(o->tmSetEffectGain(0, 50), E_FAIL);
  EXPECT_EQ(o->tmSetEffectGain(effect, 100), S_OK);
  // Both ends of the range 0 to 100 are accepted for the global gain.
  EXPECT_EQ(o->tmSetGain(100), S_OK);
  EXPECT_EQ(o->tmSetGain(0), S_OK);
  EXPECT_EQ(o->tmSetGain(100), S_OK);
  // Operations on an effect that does not exist pass the checks and fail with E_FAIL.
  EXPECT_EQ(o->tmStartEffect(0xFFFFFF00, 1), E_FAIL);
  EXPECT_EQ(o->tmStopEffect(0xFFFFFF00), E_FAIL);
  EXPECT_EQ(o->tmDeleteEffect(0xFFFFFF00), E_FAIL);
  EXPECT_EQ(o->tmDeleteEffectVibration(0xFFFFFF00), E_FAIL);
}

TEST(TremmoxIface, ConstantsAndVersion) {
  Object o;
  int32_t version = 0;
  uint32_t longest = 0;
  EXPECT_EQ(o->TmGetApiVersion(&version), S_OK);
  EXPECT_EQ(version, 25);
  EXPECT_EQ(o->tmGetMaxNonInfiniteVibrationLength(&longest), S_OK);
  EXPECT_EQ(longest, 1000000u);
}

TEST(TremmoxIface, SimpleVibrationsBuildTwoPoints) {
  Object o;
  const uint32_t effect = NewEffect(o);
  // t0 and t1 are the expected point times, start and start + length, with an INFINITE length kept
  // as the end time: start 100 and length 50 give 100 and 150.
  const struct {
    uint32_t start, length;
    uint8_t amplitude;
    HRESULT result;
    uint32_t t0, t1;
  } cases[] = {
      {100, INFINITE, 200, S_OK, 100, INFINITE},
      {100, 50, 7, S_OK, 100, 150},
      {100, 0, 7, E_FAIL, 0, 0},                   // becomes (0, 0): zero length
      {0xFFFFFFF0u, 0x20, 7, E_FAIL, 0, 0},        // end wraps below the start
      {0, INFINITE, 0, E_FAIL, 0, 0},              // an endless hold must not be silent
  };
  for (const auto& c : cases) {
    uint32_t vib = kSentinel;
    EXPECT_EQ(o->tmSetSimpleVibration(effect, kZone1, c.start, c.length, c.amplitude, &vib),
              c.result)
        << c.start << "+" << c.length;
    // A refused simple vibration still writes 0 to the id, unlike the argument checks, which write
    // nothing.
    if (c.result != S_OK) {
      EXPECT_EQ(vib, 0u);
      continue;
    }
    uint32_t count = 0, times[2] = {};
    uint8_t amps[2] = {};
    ASSERT_EQ(o->tmGetVibrationPoints(vib, &count, times, amps), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(times[0], c.t0);
    EXPECT_EQ(times[1], c.t1);
    EXPECT_EQ(amps[0], c.amplitude);
    EXPECT_EQ(amps[1], c.amplitude);
  }
  const uint32_t zeroTimes[] = {0, 0};
  const uint8_t zeroAmps[] = {0, 0};
  uint32_t code = 0;
  // Two points at time 0 are refused with code 82, the zero-length code, which is why a simple
  // vibration of length 0 fails above.
  EXPECT_EQ(o->tmValidateVibration(&code, kZone1, 2, zeroTimes, zeroAmps), E_FAIL);
  EXPECT_EQ(code, 82u);
}

TEST(TremmoxIface, UpdateSimpleVibrationKeepsLoopedAndUsesStart) {
  Object o;
  const uint32_t effect = NewEffect(o);
  const uint32_t times[] = {0, 100};
  const uint8_t amps[] = {0, 200};
  uint32_t vib = 0;
  // Made looped, third argument 1, on zone 2, so the update's effect on both zones and loop state
  // can be seen.
  ASSERT_EQ(o->tmSetVibrationEx(effect, kZone2, 1, times, amps, 2, &vib), S_OK);
  // The simple update replaces the zones and the two points but, as checked below, keeps the
  // looped flag.
  EXPECT_EQ(o->tmUpdateSimpleVibration(effect, vib, kZone3, 0, 300, 90), S_OK);
  uint32_t zones = 0, count = 0, got[2] = {};
  uint8_t gotAmps[2] = {};
  BOOL looped = 0;
  ASSERT_EQ(o->tmGetVibrationInfoEx(vib, &zones, &looped, &count), S_OK);
  EXPECT_EQ(zones, kZone3);
  EXPECT_EQ(looped, 1);
  ASSERT_EQ(o->tmGetVibrationPoints(vib, &count, got, gotAmps), S_OK);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[1], 300u);
  EXPECT_EQ(gotAmps[1], 90);
  // A vibration of another effect is not reached.
  const uint32_t other = NewEffect(o);
  // The vibration id alone is not enough: it must belong to the named effect.
  EXPECT_EQ(o->tmUpdateSimpleVibration(other, vib, kZone3, 0, 300, 90), E_FAIL);
}

TEST(TremmoxIface, UnknownVibrationQueriesSucceedAndWriteNothing) {
  Object o;
  uint32_t zones = kSentinel, count = kSentinel, times[1] = {kSentinel};
  uint8_t amps[1] = {0xA5};
  BOOL looped = static_cast<BOOL>(kSentinel);
  // Queries on an unknown vibration return S_OK, so only the unchanged outputs show that nothing
  // was found.
  EXPECT_EQ(o->tmGetVibrationInfoEx(0xFFFFFF00, &zones, &looped, &count), S_OK);
  EXPECT_EQ(o->tmGetVibrationInfo(0xFFFFFF00, &zones, &count), S_OK);
  EXPECT_EQ(o->tmGetVibrationPoints(0xFFFFFF00, &count, times, amps), S_OK);
  EXPECT_EQ(zones, kSentinel);
  EXPECT_EQ(count, kSentinel);
  EXPECT_EQ(looped, static_cast<BOOL>(kSentinel));
  EXPECT_EQ(times[0], kSentinel);
  EXPECT_EQ(amps[0], 0xA5);
}

TEST(TremmoxIface, QueryInterfaceGivesOnePointerForItsTwoInterfaces) {
  Object o;
  void* asUnknown = nullptr;
  void* asTremmox = nullptr;
  void* asFactory = reinterpret_cast<void*>(1);
  ASSERT_EQ(o->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
  ASSERT_EQ(o->QueryInterface(IID_ITremmox, &asTremmox), S_OK);
  EXPECT_EQ(asUnknown, asTremmox);
  EXPECT_EQ(o->QueryInterface(IID_IClassFactory, &asFactory), E_NOINTERFACE);
  EXPECT_EQ(asFactory, nullptr);
  // The count is 4 here: the Object's reference, the two successful QueryInterface calls and this
  // AddRef; the refused query added none, and the three Releases bring it back to the Object's
  // one.
  EXPECT_EQ(o->AddRef(), 4u);
  EXPECT_EQ(o->Release(), 3u);
  EXPECT_EQ(o->Release(), 2u);
  EXPECT_EQ(o->Release(), 1u);
}

// Exits 0 when the objects of a fresh process get 2, 3 and 4.
void CheckOwnerNumbersOfAFreshProcess() {
  // Runs in a fresh process so no earlier object has taken a number; the first object is released
  // before the other two are made, and they must still get 3 and 4, so a freed number is not
  // handed out again.
  int32_t first = 0;
  {
    Object a;
    first = a.iface->ownerId();
  }
  Object b;
  Object c;
  const bool ok = first == 2 && b.iface->ownerId() == 3 && c.iface->ownerId() == 4;
  std::exit(ok ? 0 : 1);
}

TEST(TremmoxIface, OwnerNumbersStartAtTwoAndAreNeverReused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own
  EXPECT_EXIT(CheckOwnerNumbersOfAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(TremmoxIface, LastReleaseClosesOnlyTheObjectsOwnEffects) {
  Object mine, theirs;
  const uint32_t own = NewEffect(mine);
  AddRamp(mine, own);
  ASSERT_EQ(mine->tmStartEffect(own, INFINITE), S_OK);
  uint32_t clone = 0;
  ASSERT_EQ(mine->tmCloneEffect(own, &clone), S_OK);
  const uint32_t kept = NewEffect(theirs);
  // The clone keeps the source's owner even when another object made it.
  uint32_t theirClone = 0;
  ASSERT_EQ(theirs->tmCloneEffect(own, &theirClone), S_OK);

  // Read just before the release so the drop by exactly one can be checked whatever other objects
  // the process holds.
  const int32_t live = Server().liveObjects.load();
  mine.Release();
  EXPECT_EQ(Server().liveObjects.load(), live - 1);
  // The last Release removed the owner's effect and both clones, the one made through the other
  // object included, but left that object's own effect.
  EXPECT_FALSE(EffectExists(theirs, own));
  EXPECT_FALSE(EffectExists(theirs, clone));
  EXPECT_FALSE(EffectExists(theirs, theirClone));
  EXPECT_TRUE(EffectExists(theirs, kept));
}

TEST(TremmoxIface, ResetRemovesOnlyTheCallersEffects) {
  Object a, b;
  const uint32_t ea = NewEffect(a);
  const uint32_t eb = NewEffect(b);
  // tmReset removes only a's effects; b's effect stays and a can still query it, so lookups span
  // objects while removal follows the owner number.
  EXPECT_EQ(a->tmReset(), S_OK);
  EXPECT_FALSE(EffectExists(b, ea));
  EXPECT_TRUE(EffectExists(a, eb));
}

// Hosts create, use and release objects on many threads at once, working on
// effects that other threads' objects created.
TEST(TremmoxIface, ObjectsFromEightThreadsShareTheStoreSafely) {
  // The effect every thread works on; its object outlives all threads, so the effect must still
  // exist at the end.
  Object shared;
  const uint32_t common = NewEffect(shared);
  AddRamp(shared, common);
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<std::vector<int32_t>> owners(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread makes a new object per round, 1,600 objects in all, and records its owner number
    // to check that no two were equal.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Object o;
        owners[t].push_back(o.iface->ownerId());
        const uint32_t effect = NewEffect(o);
        const uint32_t vib = AddRamp(o, effect);
        EXPECT_EQ(o->tmStartEffect(effect, 3), S_OK);
        // round % 101 keeps the gain within 0 to 100.
        EXPECT_EQ(o->tmSetEffectGain(common, static_cast<uint32_t>(round % 101)), S_OK);
        EXPECT_EQ(o->tmPauseEffect(common), S_OK);
        uint32_t clone = 0;
        EXPECT_EQ(o->tmCloneEffect(common, &clone), S_OK);
        EXPECT_EQ(o->tmDeleteEffect(clone), S_OK);
        uint32_t count = 0, ids[64] = {};
        EXPECT_EQ(o->tmGetEffectVibrations(common, &count, ids), S_OK);
        EXPECT_EQ(o->tmUpdateSimpleVibration(effect, vib, kZone4, 0, 10, 5), S_OK);
        EXPECT_EQ(o->tmResumeEffect(common), S_OK);
        // Only even rounds delete their effect; in odd rounds it is removed when the round's
        // object is released.
        if (round % 2 == 0) {
          EXPECT_EQ(o->tmDeleteEffect(effect), S_OK);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<int32_t> all;
  for (const auto& list : owners) all.insert(all.end(), list.begin(), list.end());
  // A set the size of the list means no number was given twice.
  EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()).size(), all.size())
      << "two objects shared an owner number";
  EXPECT_TRUE(EffectExists(shared, common));
}

}  // namespace
}  // namespace tremmox::api

namespace tremmox::api {
namespace {

// The loader's code goes out through the last argument: 0 on success, 51 for a root name differing
// only in case, 62 for an unknown effect and 2 for a file that cannot be opened, matching the
// texts of the error table.
TEST(TremmoxIface, LoadMethodsPassTheLoadersCodeOut) {
  Object o;
  const uint32_t effect = NewEffect(o);
  const char* good =
      "<tremmox_vibro_effect><vibration_1 zones=\"E0E\">"
      "<vpoint_1 amplitude=\"0\" time=\"0\"/><vpoint_2 amplitude=\"200\" time=\"150\"/>"
      "</vibration_1></tremmox_vibro_effect>";
  uint32_t code = kSentinel;
  EXPECT_EQ(o->tmLoadEffectFromString(effect, good, &code), S_OK);
  EXPECT_EQ(code, 0u);
  uint32_t length = 0;
  uint8_t infinite = 0;
  EXPECT_EQ(o->tmGetEffectLength(effect, &length, &infinite), S_OK);
  // The length is the time of the last point, 150.
  EXPECT_EQ(length, 150u);

  EXPECT_EQ(o->tmLoadEffectFromString(effect, "<Tremmox_vibro_effect/>", &code), E_FAIL);
  EXPECT_EQ(code, 51u);
  EXPECT_EQ(o->tmLoadEffectFromString(0xFFFFFF00, good, &code), E_FAIL);
  EXPECT_EQ(code, 62u);
  // The code pointer may be null.
  EXPECT_EQ(o->tmLoadEffectFromString(effect, "", nullptr), E_FAIL);
  EXPECT_EQ(o->tmLoadEffectFromFile(effect, u"/nonexistent/effect.xml", &code), E_FAIL);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(o->tmLoadEffectFromFile(effect, u"/nonexistent/effect.xml", nullptr), E_FAIL);
}

}  // namespace
}  // namespace tremmox::api
