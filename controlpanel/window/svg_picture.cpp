#include "controlpanel/window/svg_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace tremmox::panel {

SvgPicture::SvgPicture(const QString& resource, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(resource, this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  // The renderer asks for repaints only while it is animated; they are
  // connected only while the picture shows (see showEvent/hideEvent).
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
  if (renderer_->animated())
    connect(renderer_, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update),
            Qt::UniqueConnection);
  QWidget::showEvent(event);
}

void SvgPicture::hideEvent(QHideEvent* event) {
  disconnect(renderer_, &QSvgRenderer::repaintNeeded, this, nullptr);
  QWidget::hideEvent(event);
}

}  // namespace tremmox::panel
