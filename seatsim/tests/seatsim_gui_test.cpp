// The seat window's models follow the recorded frames and the plug state,
// and the window draws them (run with the offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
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

  // The header names the seat and its plug, and says it is plugged in.
  const auto* name = window.findChild<QLabel*>("seatName");
  const auto* status = window.findChild<QLabel*>("status");
  const auto* state = window.findChild<QLabel*>("plugState");
  ASSERT_TRUE(name && status && state);
  EXPECT_EQ(name->text(), "seat0");
  EXPECT_TRUE(status->text().contains(QString::fromStdString("plug " + seat.plug_id())))
      << status->text().toStdString();
  EXPECT_EQ(state->text(), "PLUGGED IN");

  const std::string plug = seat.plug_id();
  sim.Unplug(seat);
  window.Sample(13 * s);
  EXPECT_FALSE(m->plugged());
  EXPECT_EQ(state->text(), "UNPLUGGED");
  EXPECT_TRUE(status->text().contains(QString::fromStdString("last plug " + plug)))
      << status->text().toStdString();
}

TEST(SeatDrawing, TheWeakestVibrationStaysVisible) {
  // A strip 40 px high: amplitude 1 would be 0.16 px, drawn as 2.
  EXPECT_EQ(TimelineView::LevelHeight(0, 40), 0);
  EXPECT_EQ(TimelineView::LevelHeight(1, 40), 2);
  EXPECT_EQ(TimelineView::LevelHeight(255, 40), 40);
  EXPECT_EQ(SeatPicture::Glow(0), 0);
  EXPECT_GE(SeatPicture::Glow(1), 0.25);
  EXPECT_EQ(SeatPicture::Glow(255), 1.0);
}

}  // namespace
}  // namespace tremmox::seatsim
