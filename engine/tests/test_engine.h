// A VibroEngine for tests: a driven clock, timers that tick when the test
// says so, a recording log sink, and either no HID services or the test
// double's table.
#ifndef TREMMOX_ENGINE_TESTS_TEST_ENGINE_H
#define TREMMOX_ENGINE_TESTS_TEST_ENGINE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/testing/fake_hid.h"
#include "engine/vibro_engine.h"

namespace tremmox::engine::testing {

struct Points {
  std::vector<uint32_t> times;
  std::vector<uint8_t> amplitudes;
  uint32_t count() const { return static_cast<uint32_t>(times.size()); }
};

struct LogRecorder {
  std::mutex mutex;
  std::vector<std::string> lines;
};

struct TestEngine {
  ManualClock* clock = nullptr;        // owned by the engine
  ManualTimerService* timers = nullptr;  // owned by the engine
  std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
  std::unique_ptr<VibroEngine> engine;

  // `hid`, when given, must outlive the engine. `sharing`, when given, shares
  // the seat through its folder with the other engines given the same.
  explicit TestEngine(device::testing::FakeHid* hid = nullptr,
                      std::optional<SeatSharing> sharing = std::nullopt, uint32_t processId = 0x1A2C) {
    EngineServices services;
    auto c = std::make_unique<ManualClock>(0);
    clock = c.get();
    services.clock = std::move(c);
    auto t = std::make_unique<ManualTimerService>();
    timers = t.get();
    services.timers = std::move(t);
    if (hid != nullptr) services.hid = device::HidApi(hid->Table());
    services.log = [sink = log](std::string_view line) {
      std::lock_guard lock(sink->mutex);
      sink->lines.emplace_back(line);
    };
    services.processId = processId;
    services.sharing = std::move(sharing);
    engine = std::make_unique<VibroEngine>(std::move(services));
  }

  VibroEngine* operator->() { return engine.get(); }

  uint32_t AddVibration(uint32_t effectId, const Points& p, uint32_t zones = 0x0200,
                        bool looped = false) {
    return engine->SetVibration(effectId, zones, looped ? 1 : 0, p.times.data(),
                                p.amplitudes.data(), p.count());
  }

  // One tick as the running timer would give it (the id is 0 when no timer
  // runs, which the tick also takes as its own).
  void Tick() {
    timers->BeginCall();
    engine->Tick(engine->timerId());
  }
  // Moves the clock by `ms`, then ticks.
  void TickAfter(int32_t ms) {
    clock->Advance(ms);
    Tick();
  }
};

}  // namespace tremmox::engine::testing

#endif  // TREMMOX_ENGINE_TESTS_TEST_ENGINE_H
