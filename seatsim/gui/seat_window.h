// The simulator's window: a choice of seat when there are several; a header
// with the seat's name, its plug identifier, USB identifiers, firmware
// version and the frames received, and a state badge (green "PLUGGED IN",
// red "UNPLUGGED"); under it the seat picture and the zone timeline.
// Samples the seats 30 times a second.
#ifndef TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H
#define TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "seatsim/daemon/simulator.h"
#include "seatsim/gui/seat_picture.h"
#include "seatsim/gui/seat_view_model.h"
#include "seatsim/gui/timeline_view.h"

namespace tremmox::seatsim {

class SeatWindow : public QWidget {
  Q_OBJECT

 public:
  // The simulator must outlive the window; its seats are fixed at start.
  explicit SeatWindow(const Simulator& sim, QWidget* parent = nullptr);

  // Names the socket the seats are served on, in the window title.
  void SetSocket(const std::string& socket);
  // One sampling step, at the given monotonic time (the timer passes now).
  void Sample(int64_t now_ns);
  SeatViewModel* current() const;

 private:
  void ShowSeat(int index);
  void UpdateStatus();

  std::vector<SeatViewModel*> models_;  // owned as QObject children
  QComboBox* seatChoice_;
  QLabel* name_;
  QLabel* details_;
  QLabel* state_;
  SeatPicture* picture_;
  TimelineView* timeline_;
  QTimer timer_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H
