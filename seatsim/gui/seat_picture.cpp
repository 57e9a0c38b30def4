/*
 * Draws one seat: the SVG outline rendered into a 200 x 300 picture space scaled to the widget,
 * then six motor discs whose glow, colour and number follow the model's zone amplitudes, each with
 * its zone name on a plate. SetModel only stores the pointer and asks for a repaint. Every
 * paintEvent reads the model afresh, so the owner calls update() when the model moves. With no
 * model or an unplugged seat, the seat is drawn at reduced opacity with zero amplitudes under a
 * banner.
 */
#include "seatsim/gui/seat_picture.h"

#include <QPainter>
#include <QRadialGradient>

#include "seatsim/gui/zone_names.h"

namespace tremmox::seatsim {

namespace {

// Our own artwork: back rest above the cushion, side bolsters, a base.
constexpr char kSeatSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 300">
  <defs>
    <linearGradient id="fabric" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#3b4452"/><stop offset="1" stop-color="#232831"/>
    </linearGradient>
  </defs>
  <rect x="30" y="10" width="140" height="180" rx="28" fill="url(#fabric)" stroke="#0f1216" stroke-width="3"/>
  <rect x="18" y="30" width="18" height="150" rx="9" fill="#2b313b" stroke="#0f1216" stroke-width="2"/>
  <rect x="164" y="30" width="18" height="150" rx="9" fill="#2b313b" stroke="#0f1216" stroke-width="2"/>
  <line x1="100" y1="22" x2="100" y2="180" stroke="#1a1e25" stroke-width="2"/>
  <rect x="20" y="196" width="160" height="76" rx="22" fill="url(#fabric)" stroke="#0f1216" stroke-width="3"/>
  <line x1="100" y1="204" x2="100" y2="264" stroke="#1a1e25" stroke-width="2"/>
  <rect x="88" y="274" width="24" height="16" fill="#15181d"/>
  <rect x="50" y="288" width="100" height="8" rx="4" fill="#15181d"/>
</svg>)svg";

}  // namespace

SeatPicture::SeatPicture(QWidget* parent) : QWidget(parent), outline_(QByteArray(kSeatSvg)) {
  setObjectName("seatPicture");
  setMinimumSize(160, 240);
}

void SeatPicture::SetModel(const SeatViewModel* model) {
  model_ = model;
  update();
}

// Odd zones sit at x 66 and even zones at 134; zones 1 and 2 sit at y 234 (cushion), 3 and 4 at
// 140, 5 and 6 at 60. Zone 3 gives (66, 140).
QPointF SeatPicture::MotorCentre(int zone) {
  const double x = (zone % 2 == 1) ? 66 : 134;
  const double y = zone <= 2 ? 234 : (zone <= 4 ? 140 : 60);
  return {x, y};
}

// Amplitude 1 gives about 0.253, 128 about 0.626, and 255 exactly 1.
double SeatPicture::Glow(uint8_t amplitude) {
  if (amplitude == 0) return 0;
  // A quarter of full brightness for the weakest vibration, so that 1 of 255
  // is not mistaken for off; the rest of the range scales on top.
  return 0.25 + 0.75 * amplitude / 255.0;
}

void SeatPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().window());
  // Keep the 2:3 picture space centred and whole.
  const double scale = std::min(width() / 200.0, height() / 300.0);
  // A 400 x 450 widget gives scale 1.5: the picture becomes 300 x 450 and is shifted 50 to the
  // right to centre it.
  p.translate((width() - 200 * scale) / 2, (height() - 300 * scale) / 2);
  p.scale(scale, scale);
  const bool plugged = model_ != nullptr && model_->plugged();
  // This opacity also covers the discs and labels; only the banner sets it back.
  p.setOpacity(plugged ? 1.0 : 0.45);
  outline_.render(&p, QRectF(0, 0, 200, 300));

  for (int zone = 1; zone <= 6; ++zone) {
    // The model keeps its last amplitudes while unplugged, but they are shown as 0 here.
    const uint8_t amplitude = plugged ? model_->zones()[zone - 1] : 0;
    const double a = Glow(amplitude);
    const QPointF c = MotorCentre(zone);
    if (a > 0) {
      // The halo grows from 21.5 at the weakest glow to 38 at full, so it is always wider than the
      // 13-unit disc.
      const double r = 16 + 22 * a;
      QRadialGradient glow(c, r);
      // Weaker vibrations get a yellower, more transparent centre: at a = 1 the green channel is
      // 0.55 and alpha 0.9; at a = 0.25 they are about 0.81 and 0.225.
      glow.setColorAt(0, QColor::fromRgbF(1.0, 0.55 + 0.35 * (1 - a), 0.1, 0.9 * a));
      glow.setColorAt(1, QColor::fromRgbF(1.0, 0.3, 0.0, 0.0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(c, r, r);
    }
    // Grey when unplugged, orange brightening with the glow while vibrating, slate when plugged
    // and still.
    const QColor core = !plugged ? QColor(70, 70, 70)
                        : a > 0  ? QColor::fromRgbF(0.55 + 0.45 * a, 0.45 + 0.2 * a, 0.1)
                                 : QColor(64, 72, 86);
    p.setPen(QPen(QColor(10, 12, 16), 1.5));
    p.setBrush(core);
    p.drawEllipse(c, 13, 13);
    p.setPen(!plugged ? QColor(150, 150, 150) : a > 0 ? QColor(20, 14, 6) : Qt::white);
    p.setFont(QFont(font().family(), 7, QFont::Bold));
    p.drawText(QRectF(c.x() - 13, c.y() - 13, 26, 26), Qt::AlignCenter, QString::number(amplitude));
    // The label sits under the disc, on a dark plate to stay readable over
    // the glow.
    const QString label = ZoneName(zone);
    QFont small(font().family());
    small.setPixelSize(7);  // picture units: scales with the picture
    p.setFont(small);
    // The plate starts 2 units below the disc's edge (radius 13) and is 66 wide, centred on the
    // motor.
    const QRectF plate(c.x() - 33, c.y() + 15, 66, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 18, 22, 200));
    p.drawRoundedRect(plate, 3, 3);
    p.setPen(QColor(225, 228, 234));
    p.drawText(plate, Qt::AlignCenter, label);
  }

  if (!plugged) {
    // Full opacity again so the banner is not faded with the rest; drawn last, it covers the discs
    // under it.
    p.setOpacity(1.0);
    const QRectF banner(14, 172, 172, 40);  // between the back and the cushion
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 36, 36));
    p.drawRoundedRect(banner, 6, 6);
    p.setPen(Qt::white);
    p.setFont(QFont(font().family(), 15, QFont::Bold));
    p.drawText(banner, Qt::AlignCenter, "UNPLUGGED");
  }
}

}  // namespace tremmox::seatsim
