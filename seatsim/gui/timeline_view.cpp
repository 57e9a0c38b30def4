/*
 * Paints the model's zone history as six step plots stacked top to bottom, one per zone, with the
 * name column and amplitude scale on the left and the seconds axis along the bottom. x_of maps a
 * time to a position, with now at the right edge and one window ago at the left. y_of maps an
 * amplitude to a height above each strip's base through LevelHeight. With no model, the grid,
 * names and zeros are still drawn but no curves. When the seat is unplugged, the plot area is
 * dimmed under a banner.
 */
#include "seatsim/gui/timeline_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "seatsim/gui/zone_names.h"

namespace tremmox::seatsim {

namespace {

constexpr int kNameWidth = 118;   // zone name and current amplitude
constexpr int kScaleWidth = 30;   // 0 / 128 / 255
constexpr int kTimeAxis = 22;     // seconds along the bottom
constexpr int kRightMargin = 8;
constexpr int64_t kSecondNs = 1'000'000'000;

// Hues 20, 60, 100, 140, 180 and 220 for zones 1 to 6, one colour per strip.
QColor ZoneHue(int zone) { return QColor::fromHsv(20 + (zone - 1) * 40, 200, 240); }

}  // namespace

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
  setObjectName("timeline");
  setMinimumSize(380, 260);
}

void TimelineView::SetModel(const SeatViewModel* model) {
  model_ = model;
  update();
}

// In a 100-pixel plot, amplitude 1 gives 2 (not 0.39), 128 about 50.2, and 255 the full 100.
double TimelineView::LevelHeight(uint8_t a, double h) {
  if (a == 0) return 0;
  return std::max(2.0, h * a / 255.0);
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(24, 27, 33));
  const double left = kNameWidth + kScaleWidth;
  // Never below 1, so a narrow widget does not turn the plot's width negative.
  const double plot_w = std::max(1.0, width() - left - kRightMargin);
  // A 262-pixel height gives strips of 40 pixels above the 22-pixel time axis.
  const double strip = (height() - kTimeAxis) / 6.0;
  const bool plugged = model_ != nullptr && model_->plugged();
  const QFont small(font().family(), 8);
  const QFont name_font(font().family(), 9);
  const QFont value_font(font().family(), 11, QFont::Bold);

  // Time scale: a line per second, labelled in seconds before now.
  const int64_t span = model_ != nullptr ? model_->window_ns() : 10 * kSecondNs;
  const int64_t now = model_ != nullptr ? model_->now_ns() : 0;
  const int seconds = static_cast<int>(span / kSecondNs);
  // f is 1 at now and 0 at one window ago, and older times clamp to the left edge. With a 10 s
  // window, a frame 2.5 s old lands three quarters of the way across.
  auto x_of = [&](int64_t t) {
    const double f = 1.0 - static_cast<double>(now - t) / static_cast<double>(span);
    return left + std::clamp(f, 0.0, 1.0) * plot_w;
  };
  p.setFont(small);
  // A 400-pixel plot over 10 seconds gives 40 pixels per second, under 48, so every other label is
  // drawn; each label is 44 pixels wide.
  const int label_step = plot_w / std::max(1, seconds) < 48 ? 2 : 1;
  for (int s = 0; s <= seconds; ++s) {
    const double x = left + plot_w * (1.0 - static_cast<double>(s) * kSecondNs / span);
    p.setPen(QPen(QColor(52, 58, 70), 1, s == 0 ? Qt::SolidLine : Qt::DotLine));
    p.drawLine(QPointF(x, 0), QPointF(x, 6 * strip));
    // Every second gets its line; with room for few labels, every other one
    // its label.
    if (s % label_step != 0) continue;
    p.setPen(QColor(170, 176, 186));
    const QString label = s == 0 ? QString("now") : QString("-%1 s").arg(s);
    // "now" ends at its line and the oldest label starts at its line, so both stay inside the
    // plot; the others are centred on their lines.
    const Qt::Alignment align = s == 0 ? Qt::AlignRight : (s == seconds ? Qt::AlignLeft : Qt::AlignHCenter);
    const double w = 44;
    const double lx = s == 0 ? x - w : (s == seconds ? x : x - w / 2);
    p.drawText(QRectF(lx, 6 * strip + 3, w, kTimeAxis - 4), align | Qt::AlignTop, label);
  }

  for (int zone = 1; zone <= 6; ++zone) {
    const double top = (zone - 1) * strip;
    // Leaves 6 pixels of margin above and below each strip's plot.
    const double plot_top = top + 6;
    const double h = strip - 12;
    const double base = plot_top + h;
    auto y_of = [&](uint8_t a) { return base - LevelHeight(a, h); };

    // Strip frame, amplitude scale and the half-way line.
    p.setPen(QColor(60, 66, 78));
    p.drawLine(QPointF(0, top + strip - 0.5), QPointF(width(), top + strip - 0.5));
    p.setPen(QPen(QColor(52, 58, 70), 1, Qt::DotLine));
    p.drawLine(QPointF(left, base - h / 2), QPointF(left + plot_w, base - h / 2));
    p.setPen(QColor(110, 116, 128));
    p.drawLine(QPointF(left, plot_top), QPointF(left, base));
    p.setFont(small);
    p.setPen(QColor(150, 156, 166));
    for (const auto& [value, y] : {std::pair{255, plot_top}, std::pair{128, base - h / 2},
                                   std::pair{0, base}}) {
      p.drawText(QRectF(kNameWidth, y - 7, kScaleWidth - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(value));
      p.drawLine(QPointF(left - 3, y), QPointF(left, y));
    }

    // Name and the amplitude now.
    const QColor hue = ZoneHue(zone);
    p.setPen(QColor(210, 214, 222));
    p.setFont(name_font);
    p.drawText(QRectF(6, top + 2, kNameWidth - 8, strip / 2), Qt::AlignLeft | Qt::AlignBottom,
               ZoneName(zone));
    const uint8_t current = plugged ? model_->zones()[zone - 1] : 0;
    p.setFont(value_font);
    p.setPen(current > 0 ? hue : QColor(120, 126, 136));
    p.drawText(QRectF(6, top + strip / 2, kNameWidth - 8, strip / 2 - 2),
               Qt::AlignLeft | Qt::AlignTop, QString::number(current));

    if (model_ == nullptr) continue;
    QPainterPath path;
    // The path starts at the left edge with the amplitudes in force before the oldest sample. For
    // each sample it runs level to the sample's time, then steps to the sample's amplitude, so
    // each value holds until the next frame.
    uint8_t level = model_->before_history()[zone - 1];
    path.moveTo(left, y_of(level));
    for (const SeatViewModel::Sample& s : model_->history()) {
      const double x = x_of(s.time_ns);
      path.lineTo(x, y_of(level));
      level = s.zones[zone - 1];
      path.lineTo(x, y_of(level));
    }
    // The last level runs on to now at the right edge.
    path.lineTo(left + plot_w, y_of(level));
    // The copy closes the step line down to the base line, filling a translucent area under the
    // curve.
    QPainterPath fill = path;
    fill.lineTo(left + plot_w, base);
    fill.lineTo(left, base);
    fill.closeSubpath();
    QColor soft = hue;
    soft.setAlpha(90);
    p.fillPath(fill, soft);
    p.setPen(QPen(hue, 1.8));
    p.drawPath(path);
  }

  if (!plugged) {
    // The overlay covers only the plot, leaving the names, current values and scales readable.
    p.fillRect(QRectF(left, 0, plot_w, 6 * strip), QColor(24, 27, 33, 170));
    const QRectF banner(left + plot_w / 2 - 130, 3 * strip - 34, 260, 68);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 36, 36));
    p.drawRoundedRect(banner, 8, 8);
    p.setPen(Qt::white);
    p.setFont(QFont(font().family(), 16, QFont::Bold));
    p.drawText(banner.adjusted(0, 6, 0, -28), Qt::AlignCenter, "UNPLUGGED");
    p.setFont(QFont(font().family(), 9));
    p.drawText(banner.adjusted(0, 38, 0, -4), Qt::AlignCenter, "no frames can arrive");
  }
}

}  // namespace tremmox::seatsim
