// Test support of the end-to-end tests: one simulator process, the library
// registered in a store beside it, and one ITremmox object created through
// the activation call.
#ifndef TREMMOX_TESTS_END_TO_END_SEAT_FIXTURE_H
#define TREMMOX_TESTS_END_TO_END_SEAT_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "seatsim/tests/sim_process.h"
#include "tremmox/tremmox.h"

namespace tremmox::end_to_end {

using tremmox::seatsim::FrameRecord;
using tremmox::seatsim::testing::SimProcess;

class SeatPlayback : public ::testing::Test {
 protected:
  void StartSimulator(const std::vector<std::string>& seats) {
    std::vector<std::string> args;
    for (const auto& seat : seats) {
      args.push_back("--seat");
      args.push_back(seat);
    }
    ASSERT_TRUE(sim_.Start(args));
    setenv("TREMMOX_SEATSIM_SOCKET", sim_.socket().c_str(), 1);
    setenv("TREMMOX_REGISTRY_DIR", (sim_.dir() + "/registry").c_str(), 1);
    setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);

    library_ = dlopen(TMAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(library_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox,
                               reinterpret_cast<void**>(&tm_)),
              S_OK);
    // The library stays loaded for the process: undo an earlier test's gain.
    ASSERT_EQ(tm_->tmSetGain(100), S_OK);
  }

  void TearDown() override {
    if (tm_ != nullptr) tm_->Release();  // silences and closes the seat
    if (library_ != nullptr) dlclose(library_);
  }

  std::vector<FrameRecord> Frames(const std::string& seat, uint64_t from = 0) {
    std::vector<FrameRecord> frames;
    EXPECT_EQ(sim_.Control()->AllFrames(seat, from, &frames), 0);
    return frames;
  }

  uint32_t Effect(uint32_t zones, std::vector<uint32_t> times, std::vector<uint8_t> amps,
                  BOOL looped = 0) {
    uint32_t effect = 0, vib = 0;
    EXPECT_EQ(tm_->tmCreateEffect(&effect), S_OK);
    EXPECT_EQ(tm_->tmSetVibrationEx(effect, zones, looped, times.data(), amps.data(),
                                    static_cast<uint32_t>(times.size()), &vib),
              S_OK);
    return effect;
  }

  SimProcess sim_;
  void* library_ = nullptr;
  ITremmox* tm_ = nullptr;
};

}  // namespace tremmox::end_to_end

#endif  // TREMMOX_TESTS_END_TO_END_SEAT_FIXTURE_H
