// The simulator's window: a choice of seat when there are several, a status
// line (plugged or not, frames received), the seat picture and the zone
// timeline. Samples the seats 30 times a second.
#ifndef TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H
#define TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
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

  // One sampling step, at the given monotonic time (the timer passes now).
  void Sample(int64_t now_ns);
  SeatViewModel* current() const;

 private:
  void ShowSeat(int index);
  void UpdateStatus();

  std::vector<SeatViewModel*> models_;  // owned as QObject children
  QComboBox* seatChoice_;
  QLabel* status_;
  SeatPicture* picture_;
  TimelineView* timeline_;
  QTimer timer_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_SEAT_WINDOW_H
