#include "controlpanel/window/svg_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace tremmox::panel {

namespace {
constexpr int kFramesPerSecond = 25;
}  // namespace

SvgPicture::SvgPicture(const QString& resource, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(resource, this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  // An animated picture repaints only while it shows (showEvent).
  renderer_->setFramesPerSecond(0);
  connect(renderer_, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
}

QSize SvgPicture::sizeHint() const { return renderer_->defaultSize(); }

bool SvgPicture::animated() const { return renderer_->animated(); }

void SvgPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(QPointF(0, 0), renderer_->defaultSize()));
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
  if (renderer_->animated()) renderer_->setFramesPerSecond(kFramesPerSecond);
  QWidget::showEvent(event);
}

void SvgPicture::hideEvent(QHideEvent* event) {
  renderer_->setFramesPerSecond(0);
  QWidget::hideEvent(event);
}

}  // namespace tremmox::panel
