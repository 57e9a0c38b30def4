// Every example effect loads with code 0 and has the cycle its comment
// promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "effectfile/effect_loader.h"
#include "engine/vibro_engine.h"

namespace tremmox::effectfile {
namespace {

namespace fs = std::filesystem;

// One row per example file: the name is joined to TREMMOX_EXAMPLE_EFFECTS_DIR, and the number is
// compared with the cycle length the engine stores after loading.
struct Example {
  const char* file;
  int32_t clkLength;  // ms, as the file's header comment describes it
};

// The directory scan at the end of the test compares each .xml file name against these exact
// names.
const Example kExamples[] = {
    {"engine_idle.xml", 2000},  {"engine_rev.xml", 1800},     {"heartbeat.xml", 900},
    {"explosion.xml", 1400},    {"gunfire_burst.xml", 415},  {"footsteps.xml", 1000},
    {"impact_left.xml", 400},   {"impact_right.xml", 400},   {"rain_on_roof.xml", 4000},
    {"rising_alarm.xml", 3200},
};

TEST(ExampleEffects, EachLoadsWithItsCycleLength) {
  engine::EngineServices services;
  services.clock = std::make_unique<engine::ManualClock>(0);
  services.timers = std::make_unique<engine::ManualTimerService>();
  engine::VibroEngine engine(std::move(services));
  const fs::path dir = TREMMOX_EXAMPLE_EFFECTS_DIR;
  std::set<std::string> listed;
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.file);
    listed.insert(example.file);
    // Each file gets a fresh effect, so vibrations from an earlier file cannot change a later
    // file's stored cycle or zone checks.
    const uint32_t id = engine.CreateEffect(2);
    EXPECT_EQ(LoadEffectFromFile(engine, id, (dir / example.file).u16string().c_str()), 0u);
    const auto stored = engine.StoredEffect(id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->clkLength, example.clkLength);
    for (const engine::VibrationRecord& v : stored->vibrations) {
      // 0x0E0E sets bits 1 to 3 and 9 to 11. Each vibration must set at least one of them, and the
      // next check rejects every other bit.
      EXPECT_NE(v.zones & 0x0E0Eu, 0u);
      EXPECT_EQ(v.zones & ~0x0E0Eu, 0u) << "examples use only the seat's zone bits";
    }
  }
  // A new example file must be added to the table above.
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Only .xml entries are compared. The table holds bare file names, so it is matched against
    // filename() and not the full path.
    if (entry.path().extension() == ".xml") {
      EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path();
    }
  }
}

}  // namespace
}  // namespace tremmox::effectfile
