// The seat as its owner sits in it (left is the sitter's left), drawn from
// an SVG outline, with its six motors as discs that glow by the zone
// amplitudes of the last frame: zones 1 and 2 in the cushion, 3 and 4 in the
// lower back, 5 and 6 in the upper back, odd zones on the left. Each disc
// carries its amplitude and a label with the body part and side; a weak
// amplitude still lights its disc clearly. While the seat is not plugged in
// the picture is greyed out under a red "UNPLUGGED" banner.
#ifndef TREMMOX_SEATSIM_GUI_SEAT_PICTURE_H
#define TREMMOX_SEATSIM_GUI_SEAT_PICTURE_H

#include <QSvgRenderer>
#include <QWidget>

#include "seatsim/gui/seat_view_model.h"

namespace tremmox::seatsim {

class SeatPicture : public QWidget {
  Q_OBJECT

 public:
  explicit SeatPicture(QWidget* parent = nullptr);
  // Shows this model (may be null); the model must outlive the picture or be
  // replaced first.
  void SetModel(const SeatViewModel* model);
  QSize sizeHint() const override { return {260, 380}; }

  // Centre of the motor of `zone` (1..6) in the 200 x 300 picture space.
  static QPointF MotorCentre(int zone);
  // Brightness 0..1 of a motor at `amplitude`: 0 only for 0, at least 0.25
  // for any other amplitude.
  static double Glow(uint8_t amplitude);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const SeatViewModel* model_ = nullptr;
  QSvgRenderer outline_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_SEAT_PICTURE_H
