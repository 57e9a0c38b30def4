// Six stacked strips, one per zone and named after it ("cushion left" ...),
// each a step plot of that zone's amplitude over the model's time window,
// the newest moment at the right edge; the plot scrolls as time passes.
// Each strip has an amplitude scale (0, 128, 255) and shows the zone's
// current amplitude; a time scale in seconds before now runs along the
// bottom. Any amplitude above 0 stands at least two pixels off the base
// line, so that weak vibrations stay visible. While the seat is unplugged
// the plot is dimmed under a red "UNPLUGGED" banner.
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
  QSize sizeHint() const override { return {620, 420}; }

  // Height in pixels above the strip's base line of amplitude `a` in a strip
  // whose plot is `h` pixels high: proportional, but at least 2 for any
  // amplitude above 0.
  static double LevelHeight(uint8_t a, double h);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const SeatViewModel* model_ = nullptr;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_TIMELINE_VIEW_H
