// An engine with a driven clock and ticks for loader tests, and a readable dump of an
// effect record so that a comparison failure shows what differs.
#ifndef TREMMOX_EFFECTFILE_TESTS_LOADER_FIXTURE_H
#define TREMMOX_EFFECTFILE_TESTS_LOADER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "engine/vibro_engine.h"

namespace tremmox::effectfile::testing {

inline std::string Describe(const engine::EffectRecord& e) {
  std::ostringstream out;
  out << "effect " << e.id << " owner " << e.ownerId << " gain " << e.gain << " repeats "
      << e.repeats << " paused " << int{e.paused} << " pending " << int{e.updatePending}
      << " clk " << e.clkStart << "/" << e.clkLength << "/" << e.pauseClock << "\n";
  for (const engine::VibrationRecord& v : e.vibrations) {
    out << "  vibration " << v.id << " zones 0x" << std::hex << v.zones << std::dec << " looped "
        << int{v.looped} << " active " << int{v.active} << ":";
    for (size_t i = 0; i < v.times.size(); ++i) {
      out << " (" << v.times[i] << ", " << int{v.amplitudes[i]} << ")";
    }
    out << "\n";
  }
  return out.str();
}

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() {
    engine::EngineServices services;
    services.clock = std::make_unique<engine::ManualClock>(0);
    services.timers = std::make_unique<engine::ManualTimerService>();
    services.processId = 0x5EED;
    engine_ = std::make_unique<engine::VibroEngine>(std::move(services));
  }

  engine::VibroEngine& engine() { return *engine_; }

  // One tick, as the timer would give it (no timer runs: its id is 0). No
  // seat: the HID services table is empty.
  void Tick() { engine_->Tick(engine_->timerId()); }

  // The stored record of `effectId`, or an empty record with id 0.
  engine::EffectRecord Stored(uint32_t effectId) {
    return engine_->StoredEffect(effectId).value_or(engine::EffectRecord{});
  }

  // An effect owned by `owner` with one vibration on zone 1.
  uint32_t EffectWithOneVibration(int32_t owner = 2) {
    const uint32_t id = engine_->CreateEffect(owner);
    const uint32_t times[] = {0, 40};
    const uint8_t amplitudes[] = {90, 10};
    EXPECT_NE(engine_->SetVibration(id, 0x200, 0, times, amplitudes, 2), 0u);
    return id;
  }

 private:
  std::unique_ptr<engine::VibroEngine> engine_;
};

}  // namespace tremmox::effectfile::testing

#endif  // TREMMOX_EFFECTFILE_TESTS_LOADER_FIXTURE_H
