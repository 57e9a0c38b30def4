/*
 * Checks the engine's two identifier sequences, one for effects and one for vibrations. Each
 * starts at 1 and counts on its own. A failed call still uses up the id it drew, except
 * AddVibration refused for its points. After the last value below kIdWrapFloor, each sequence
 * wraps to 2 and never gives 0 or 1. The last test draws from four threads across the wrap and
 * expects no repeats.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/id_counter.h"
#include "engine/tests/test_engine.h"

namespace tremmox::engine {
namespace {

using testing::Points;
using testing::TestEngine;

const Points kValid{{0, 100}, {10, 20}};
// Two points both at time 0, which AddVibration refuses before drawing an id.
const Points kInvalid{{0, 0}, {10, 20}};

TEST(Identifiers, SequencesStartAtOneAndAreIndependent) {
  TestEngine e;
  const uint32_t first = e->CreateEffect(2);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(e.AddVibration(first, kValid), 1u);
  EXPECT_EQ(e.AddVibration(first, kValid), 2u);
  EXPECT_EQ(e->CreateEffect(2), 2u);
  // The vibration sequence stands at 2 after two adds, apart from the effect sequence, which is
  // also at 2.
  EXPECT_EQ(e->DrawVibrationId(), 3u);
}

TEST(Identifiers, FailedCallsUseUpIdentifiersExceptForInvalidPoints) {
  TestEngine e;
  EXPECT_EQ(e->CreateEffect(2), 1u);
  uint32_t untouched = 77;
  EXPECT_FALSE(e->CloneEffect(999, &untouched));  // draws 2
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(e->CreateEffect(2), 3u);

  EXPECT_EQ(e.AddVibration(1, kValid), 1u);
  EXPECT_EQ(e.AddVibration(999, kValid), 0u);    // draws 2, no such effect
  EXPECT_EQ(e.AddVibration(1, kInvalid), 0u);    // refused before drawing
  EXPECT_EQ(e.AddVibration(1, kValid), 3u);
}

TEST(Identifiers, WrapToTwoAfterTheLastBelowTheFloor) {
  TestEngine e;
  e->effectIdCounter().SetLast(0x7FFFFEFE);
  EXPECT_EQ(e->CreateEffect(2), 0x7FFFFEFFu);
  EXPECT_EQ(e->CreateEffect(2), 2u);
  EXPECT_EQ(e->CreateEffect(2), 3u);

  e->vibrationIdCounter().SetLast(0x7FFFFEFF);
  EXPECT_EQ(e->DrawVibrationId(), 2u);
  EXPECT_EQ(e->DrawVibrationId(), 3u);

  // A counter found anywhere past the floor wraps as well.
  e->vibrationIdCounter().SetLast(0xFFFFFFF0);
  EXPECT_EQ(e->DrawVibrationId(), 2u);
}

TEST(Identifiers, ConcurrentDrawsAcrossTheWrapAreDistinct) {
  platform::NamedMutex mutex("test %X", 1);
  IdCounter counter(mutex);
  // Starting 50 below the floor, most of the 400 draws come after the wrap, which starts again
  // from 2.
  counter.SetLast(kIdWrapFloor - 50);
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::vector<uint32_t> drawn[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) drawn[t].push_back(counter.Draw());
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (auto& d : drawn) all.insert(d.begin(), d.end());
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
  EXPECT_EQ(all.count(0), 0u);
  EXPECT_EQ(all.count(1), 0u);
  EXPECT_EQ(*all.rbegin(), kIdWrapFloor - 1);
}

}  // namespace
}  // namespace tremmox::engine
