// A VibroEngine for tests: a driven clock and a recording log sink.
#ifndef TREMMOX_ENGINE_TESTS_TEST_ENGINE_H
#define TREMMOX_ENGINE_TESTS_TEST_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/vibro_engine.h"

namespace tremmox::engine::testing {

struct Points {
  std::vector<uint32_t> times;
  std::vector<uint8_t> amplitudes;
  uint32_t count() const { return static_cast<uint32_t>(times.size()); }
};

struct TestEngine {
  ManualClock* clock = nullptr;  // owned by the engine
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<VibroEngine> engine;

  TestEngine() {
    EngineServices services;
    auto c = std::make_unique<ManualClock>(0);
    clock = c.get();
    services.clock = std::move(c);
    services.log = [sink = log](std::string_view line) { sink->emplace_back(line); };
    services.processId = 0x1A2C;
    engine = std::make_unique<VibroEngine>(std::move(services));
  }

  VibroEngine* operator->() { return engine.get(); }

  uint32_t AddVibration(uint32_t effectId, const Points& p, uint32_t zones = 0x0200,
                        bool looped = false) {
    return engine->SetVibration(effectId, zones, looped ? 1 : 0, p.times.data(),
                                p.amplitudes.data(), p.count());
  }
};

}  // namespace tremmox::engine::testing

#endif  // TREMMOX_ENGINE_TESTS_TEST_ENGINE_H
