// The engine with its real services, the HID module named by
// TREMMOX_HID_MODULE: a module that is not there behaves as no seat, and a
// module that is there is bound and used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

class ModuleFromEnvironment {
 public:
  explicit ModuleFromEnvironment(const char* path) {
    if (const char* old = std::getenv(TMHID_MODULE_ENV)) saved_ = old;
    setenv(TMHID_MODULE_ENV, path, 1);
  }
  ~ModuleFromEnvironment() {
    if (saved_) {
      setenv(TMHID_MODULE_ENV, saved_->c_str(), 1);
    } else {
      unsetenv(TMHID_MODULE_ENV);
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SystemServices, AMissingModuleGivesNoSeatWithTheTimerRunning) {
  ModuleFromEnvironment env("/nonexistent/libtremmox-hid.so");
  VibroEngine engine(SystemServices());
  EXPECT_EQ(engine.Open(), kStatusNoDevice);
  EXPECT_NE(engine.timerId(), 0u);
  EXPECT_EQ(engine.GetStatus(), kStatusNoDevice);
  char serial[64] = "untouched";
  EXPECT_FALSE(engine.GetSerialNumber(serial, sizeof serial));
  engine.Close(2);  // nothing stored: stops the timer
  EXPECT_EQ(engine.timerId(), 0u);
}

TEST(SystemServices, TheNamedModuleIsBoundAndItsSeatOpened) {
  ModuleFromEnvironment env(STUB_HID_FULL);
  VibroEngine engine(SystemServices());
  EXPECT_EQ(engine.GetStatus(), kStatusNoEffects);
  EXPECT_EQ(engine.Open(), kStatusOpen);
  EXPECT_TRUE(engine.DeviceOpen());
  char serial[64] = {};
  ASSERT_TRUE(engine.GetSerialNumber(serial, sizeof serial));
  EXPECT_STREQ(serial, "ABCD");
  engine.Close(2);
  EXPECT_FALSE(engine.DeviceOpen());
}

}  // namespace
}  // namespace tremmox::engine
