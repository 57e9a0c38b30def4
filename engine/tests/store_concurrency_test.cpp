// Eight threads working on shared effects at once. Run under ThreadSanitizer
// (the tsan preset) this shows the store free of data races; in every build
// it checks that nothing is lost or handed out twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/tests/test_engine.h"

namespace tremmox::engine {
namespace {

using testing::Points;
using testing::TestEngine;

TEST(StoreConcurrency, EightThreadsOnSharedEffects) {
  TestEngine e;
  constexpr int kShared = 4;
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  uint32_t shared[kShared];
  for (uint32_t& id : shared) id = e->CreateEffect(1);

  std::vector<std::vector<uint32_t>> kept(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const Points pts{{0, 10, 20 + static_cast<uint32_t>(t)}, {1, 2, 3}};
      for (int r = 0; r < kRounds; ++r) {
        const uint32_t target = shared[(t + r) % kShared];
        const uint32_t v = e.AddVibration(target, pts, 0x0E0E, r % 2 == 0);
        if (v == 0) ++failures;
        if (e->UpdateVibration(target, v, 0x0202, pts.times.data(), pts.amplitudes.data(), 3) != 0)
          ++failures;
        uint32_t zones = 0, count = 0, times[3];
        uint8_t amps[3];
        e->GetVibrationInfoEx(v, &zones, nullptr, &count);
        e->GetVibrationPoints(v, &count, times, amps);
        if (count != 3) ++failures;

        const uint32_t own = e->CreateEffect(100 + t);
        uint32_t clone = 0;
        if (!e->CloneEffect(target, &clone)) ++failures;
        e->StartEffect(target, 3);
        e->PauseEffect(target);
        e->SetEffectGain(target, static_cast<uint32_t>(r % 101));
        e->UpdateEffectAmplitudes(target, 100);
        e->ResumeEffect(target);
        e->StopEffect(target);
        uint8_t infinite = 0;
        e->GetEffectLength(target, &infinite);
        uint32_t gain = 0, n = 0;
        e->GetEffectInfo(target, &gain, &n);
        e->SetGain(static_cast<uint32_t>(r % 101));
        if (e->DeleteEffect(clone) != 0) ++failures;
        if (r % 3 == 0) {
          e->Reset(100 + t);  // removes `own`
        } else if (e->DeleteEffect(own) != 0) {
          ++failures;
        }
        // Shared effects come first in the store, so the delete takes the
        // vibration out of the shared effect, not out of a clone.
        if (r % 2 == 1) {
          if (e->DeleteEffectVibration(v) != 0) ++failures;
        } else {
          kept[t].push_back(v);
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(e->StoredEffectCount(), size_t{kShared});
  std::set<uint32_t> expected;
  for (auto& k : kept) expected.insert(k.begin(), k.end());
  EXPECT_EQ(expected.size(), size_t{kThreads * kRounds / 2});  // no id handed out twice
  std::set<uint32_t> present;
  for (uint32_t id : shared) {
    const EffectRecord effect = *e->StoredEffect(id);
    for (const VibrationRecord& v : effect.vibrations) present.insert(v.id);
  }
  EXPECT_EQ(present, expected);
}

}  // namespace
}  // namespace tremmox::engine
