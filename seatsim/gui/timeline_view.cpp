#include "seatsim/gui/timeline_view.h"

#include <QPainter>
#include <QPainterPath>

namespace tremmox::seatsim {

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
  setObjectName("timeline");
  setMinimumSize(240, 180);
}

void TimelineView::SetModel(const SeatViewModel* model) {
  model_ = model;
  update();
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(24, 27, 33));
  constexpr int kLabel = 56;
  const double strip = height() / 6.0;
  const double plot_w = std::max(1, width() - kLabel - 6);
  p.setFont(QFont(font().family(), 8));
  for (int z = 0; z < 6; ++z) {
    const double top = z * strip;
    p.setPen(QColor(60, 66, 78));
    p.drawLine(QPointF(kLabel, top + strip - 1), QPointF(width(), top + strip - 1));
    p.setPen(QColor(190, 196, 205));
    p.drawText(QRectF(4, top, kLabel - 8, strip), Qt::AlignVCenter | Qt::AlignLeft,
               QString("zone %1").arg(z + 1));
  }
  if (model_ == nullptr) return;

  const int64_t now = model_->now_ns();
  const int64_t span = model_->window_ns();
  auto x_of = [&](int64_t t) {
    const double f = 1.0 - static_cast<double>(now - t) / static_cast<double>(span);
    return kLabel + std::clamp(f, 0.0, 1.0) * plot_w;
  };
  const auto& history = model_->history();
  for (int z = 0; z < 6; ++z) {
    const double top = z * strip + 3;
    const double h = strip - 7;
    auto y_of = [&](uint8_t a) { return top + h - h * a / 255.0; };
    QPainterPath path;
    uint8_t level = model_->before_history()[z];
    path.moveTo(kLabel, y_of(level));
    for (const SeatViewModel::Sample& s : history) {
      const double x = x_of(s.time_ns);
      path.lineTo(x, y_of(level));
      level = s.zones[z];
      path.lineTo(x, y_of(level));
    }
    path.lineTo(kLabel + plot_w, y_of(level));
    QPainterPath fill = path;
    fill.lineTo(kLabel + plot_w, top + h);
    fill.lineTo(kLabel, top + h);
    fill.closeSubpath();
    const QColor hue = QColor::fromHsv(20 + z * 40, 200, 240);
    QColor soft = hue;
    soft.setAlpha(60);
    p.fillPath(fill, soft);
    p.setPen(QPen(hue, 1.5));
    p.drawPath(path);
  }
  if (!model_->plugged()) {
    p.setPen(QColor(230, 120, 110));
    p.drawText(rect().adjusted(kLabel, 0, 0, 0), Qt::AlignCenter, "seat not plugged in");
  }
}

}  // namespace tremmox::seatsim
