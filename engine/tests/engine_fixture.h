// An engine with a seat of the test double plugged in and opened, the clock
// at 1000 ms, and helpers that read back what reached the seat.
#ifndef TREMMOX_ENGINE_TESTS_ENGINE_FIXTURE_H
#define TREMMOX_ENGINE_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/frame_cipher.h"
#include "device/testing/fake_hid.h"
#include "engine/tests/test_engine.h"

namespace tremmox::engine::testing {

using device::Frame;
using device::testing::FakeHid;
using device::testing::FakeSeat;
using device::testing::FakeWrite;

// The plain report of a 9-byte write.
inline Frame Plain(const FakeWrite& w) {
  Frame wire{};
  EXPECT_EQ(w.report.size(), 9u);
  std::copy_n(w.report.begin(), std::min<size_t>(w.report.size(), 9), wire.begin());
  return device::DecipherFrame(wire);
}

class EngineTest : public ::testing::Test {
 protected:
  FakeHid fake;
  TestEngine e{&fake};
  std::string seatPath;
  size_t seen = 0;  // writes already taken by NewFrames

  void SetUp() override {
    seatPath = fake.Plug(FakeSeat{});
    e.clock->Set(1000);
    ASSERT_EQ(e->Open(), kStatusOpen);
  }

  // The plain reports written since the last call.
  std::vector<Frame> NewFrames() {
    const auto writes = fake.Writes();
    std::vector<Frame> frames;
    for (size_t i = seen; i < writes.size(); ++i) frames.push_back(Plain(writes[i]));
    seen = writes.size();
    return frames;
  }

  // The playing copy of an effect, if there is one.
  std::optional<EffectRecord> Copy(uint32_t id) {
    for (const EffectRecord& p : e->PlayingEffectsSnapshot()) {
      if (p.id == id) return p;
    }
    return std::nullopt;
  }

  uint32_t Effect(const Points& p, int32_t owner = 2, uint32_t zones = 0x200) {
    const uint32_t id = e->CreateEffect(owner);
    EXPECT_NE(e.AddVibration(id, p, zones), 0u);
    return id;
  }

  // Ticks every 14 ms until the clock reaches `until` (inclusive).
  void TickUntil(int32_t until) {
    while (e.clock->NowMs() + 14 <= until) e.TickAfter(14);
  }
};

}  // namespace tremmox::engine::testing

#endif  // TREMMOX_ENGINE_TESTS_ENGINE_FIXTURE_H
