// The seat window's models follow the recorded frames and the plug state,
// and the window draws them (run with the offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "device/frame_cipher.h"
#include "seatsim/gui/seat_window.h"

namespace tremmox::seatsim {
namespace {

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "seatsim_gui_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }

  static void Record(Seat& seat, std::array<uint8_t, 6> zones, int64_t t_ns) {
    device::Frame plain{};
    for (int z = 0; z < 6; ++z) plain[z + 1] = zones[z];
    seat.recorder().Record(device::EncipherFrame(plain), static_cast<uint64_t>(t_ns));
  }

  static QApplication* app_;
};
QApplication* GuiTest::app_ = nullptr;

TEST_F(GuiTest, ModelFollowsFramesPlugStateAndWindow) {
  Simulator sim({DefaultSeat(0), DefaultSeat(1)}, nullptr);
  sim.PlugAll();
  Seat& seat = *sim.seats()[0];
  SeatWindow window(sim);
  const int64_t s = 1'000'000'000;

  Record(seat, {10, 0, 0, 0, 0, 0}, 1 * s);
  Record(seat, {0, 0, 0, 0, 0, 0}, 2 * s);
  Record(seat, {255, 128, 0, 64, 0, 200}, 12 * s);
  window.Sample(12 * s + 1000);
  SeatViewModel* m = window.current();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->plugged());
  EXPECT_EQ(m->frames(), 3u);
  EXPECT_EQ(m->zones(), (std::array<uint8_t, 6>{255, 128, 0, 64, 0, 200}));
  // Ten seconds back from 12 s: the 1 s sample has left the window, the 2 s
  // sample stays as the level in force at its start.
  ASSERT_EQ(m->history().size(), 2u);
  EXPECT_EQ(m->history().front().time_ns, 2 * s);
  EXPECT_EQ(m->before_history()[0], 10);

  window.resize(800, 400);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.width(), 800);
  if (const char* out = std::getenv("SEATSIM_GUI_SHOT")) shot.save(out);

  sim.Unplug(seat);
  window.Sample(13 * s);
  EXPECT_FALSE(m->plugged());

}

}  // namespace
}  // namespace tremmox::seatsim
