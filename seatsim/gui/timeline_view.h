// Six stacked strips, one per zone, each a step plot of that zone's
// amplitude over the model's time window, the newest moment at the right
// edge; the plot scrolls as time passes.
#ifndef TREMMOX_SEATSIM_GUI_TIMELINE_VIEW_H
#define TREMMOX_SEATSIM_GUI_TIMELINE_VIEW_H

#include <QWidget>

#include "seatsim/gui/seat_view_model.h"

namespace tremmox::seatsim {

class TimelineView : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineView(QWidget* parent = nullptr);
  void SetModel(const SeatViewModel* model);
  QSize sizeHint() const override { return {520, 380}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const SeatViewModel* model_ = nullptr;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_TIMELINE_VIEW_H
