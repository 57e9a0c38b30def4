#include "controlpanel/window/svg_picture.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace tremmox::panel {

namespace {

// The SVG of `source` as it stands `ms` milliseconds into its animations:
// each animation is told to have begun that long ago, and a renderer made
// from the text draws that moment at once.
QByteArray AtMoment(const QByteArray& source, int ms) {
  QByteArray text = source;
  const QByteArray begin = "begin=\"-" + QByteArray::number(ms) + "ms\" repeatCount=";
  text.replace("repeatCount=", begin);
  return text;
}

}  // namespace

SvgPicture::SvgPicture(const QString& resource, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(resource, this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  default_size_ = renderer_->defaultSize();
  if (renderer_->animated() && renderer_->animationDuration() > 0) {
    QFile file(resource);
    if (file.open(QIODevice::ReadOnly)) source_ = file.readAll();
    const int count = std::max(1, (renderer_->animationDuration() + kFrameMs - 1) / kFrameMs);
    frames_.resize(count);
    // A renderer of an animated SVG runs a timer of its own (30 times a
    // second) that no frame rate of 0 stops: none is kept. Each frame comes
    // from a renderer made for its moment alone.
    delete renderer_;
    renderer_ = nullptr;
    // The frames cover the whole place: nothing under it needs repainting.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  timer_.setInterval(kFrameMs);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &SvgPicture::NextFrame);
}

QSize SvgPicture::sizeHint() const { return default_size_; }

void SvgPicture::SetScaled(bool scaled) {
  scaled_ = scaled;
  still_ = QPixmap();
  frames_.fill(QPixmap());
  update();
}

void SvgPicture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (scaled_) {
    still_ = QPixmap();
    frames_.fill(QPixmap());
  }
}

int SvgPicture::FramesRendered() const {
  return static_cast<int>(
      std::count_if(frames_.begin(), frames_.end(), [](const QPixmap& p) { return !p.isNull(); }));
}

QPixmap SvgPicture::Render(QSvgRenderer& renderer) const {
  ++render_count_;
  const qreal ratio = devicePixelRatioF();
  const QSize size = scaled_ ? this->size() : default_size_;
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), size));
  return pixmap;
}

const QPixmap& SvgPicture::Frame(int index) {
  QPixmap& frame = frames_[index];
  if (frame.isNull() || frame.devicePixelRatio() != devicePixelRatioF()) {
    QSvgRenderer moment(AtMoment(source_, index * kFrameMs));
    frame = Render(moment);
  }
  return frame;
}

void SvgPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (animated()) {
    painter.drawPixmap(0, 0, Frame(frame_));
    return;
  }
  if (still_.isNull() || still_.devicePixelRatio() != devicePixelRatioF()) still_ = Render(*renderer_);
  painter.drawPixmap(0, 0, still_);
}

void SvgPicture::NextFrame() {
  frame_ = (frame_ + 1) % FrameCount();
  if (frame_ == 0 && --loops_left_ <= 0) timer_.stop();  // rests on the first frame
  update();
}

void SvgPicture::Wake() {
  loops_left_ = kLoopsPerWake;
  UpdateAnimation();
}

void SvgPicture::UpdateAnimation() {
  const bool run =
      animated() && loops_left_ > 0 && isVisible() && window()->isActiveWindow();
  if (run && !timer_.isActive())
    timer_.start();
  else if (!run && timer_.isActive())
    timer_.stop();
}

void SvgPicture::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void SvgPicture::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->button(), event->modifiers(), false);
  QWidget::mousePressEvent(event);
}

void SvgPicture::mouseDoubleClickEvent(QMouseEvent* event) {
  emit mousePressed(event->button(), event->modifiers(), true);
  QWidget::mouseDoubleClickEvent(event);
}

void SvgPicture::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Wake();
}

void SvgPicture::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateAnimation();
}

bool SvgPicture::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The window's activity is settled only once its events are through.
  // Coming back to the window wakes the animation.
  if (animated() && (event->type() == QEvent::WindowActivate ||
                     event->type() == QEvent::WindowDeactivate ||
                     event->type() == QEvent::ActivationChange))
    QTimer::singleShot(0, this, [this] {
      if (window()->isActiveWindow())
        Wake();
      else
        UpdateAnimation();
    });
  return handled;
}

}  // namespace tremmox::panel
