#include "controlpanel/window/picture_button.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace tremmox::panel {

namespace {

struct LookColours {
  const char* top;
  const char* bottom;
  const char* edge;
  const char* accent;
  const char* ink;
};

// normal, hover, pressed, disabled
constexpr LookColours kColours[] = {
    {"#474e58", "#2a2e35", "#5d6570", "#ff7a1a", "#ffffff"},
    {"#59616d", "#30353d", "#ff8a2a", "#ff9a3a", "#ffffff"},
    {"#202328", "#363b43", "#ff7a1a", "#ff7a1a", "#ffb27a"},
    {"#383c43", "#2a2d32", "#444a53", "#4a4f57", "#6f757e"},
};

QByteArray Template(PictureButton::Face face) {
  QFile file(face == PictureButton::Face::kWide ? QStringLiteral(":/artwork/button_wide.svg")
                                                : QStringLiteral(":/artwork/button_small.svg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QByteArray Escaped(const QString& word) { return word.toHtmlEscaped().toUtf8(); }

}  // namespace

PictureButton::PictureButton(Face face, const QString& word, QWidget* parent)
    : QAbstractButton(parent), face_(face) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);  // flat picture buttons take no keyboard focus
  setCursor(Qt::PointingHandCursor);
  if (face == Face::kWide || face == Face::kSmall) {
    setText(word);
    const QByteArray svg = Template(face);
    for (int look = 0; look < kLooks; ++look) {
      QByteArray filled = svg;
      filled.replace("@WORD@", Escaped(word))
          .replace("@TOP@", kColours[look].top)
          .replace("@BOTTOM@", kColours[look].bottom)
          .replace("@EDGE@", kColours[look].edge)
          .replace("@ACCENT@", kColours[look].accent)
          .replace("@INK@", kColours[look].ink);
      looks_[look] = new QSvgRenderer(filled, this);
    }
  } else if (face == Face::kPicture) {
    looks_[kNormal] = new QSvgRenderer(word, this);
  }
}

QSize PictureButton::sizeHint() const {
  if (looks_[kNormal] != nullptr) return looks_[kNormal]->defaultSize();
  return {26, 26};
}

PictureButton::Look PictureButton::CurrentLook() const {
  if (!isEnabled()) return kDisabled;
  if (isDown()) return kDown;
  if (hover_) return kHover;
  return kNormal;
}

void PictureButton::paintEvent(QPaintEvent*) {
  if (face_ == Face::kTransparent) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Look look = CurrentLook();
  const QRectF area(QPointF(0, 0), QSizeF(size()));
  if (face_ == Face::kPicture) {
    if (look == kDisabled) painter.setOpacity(0.45);
    painter.translate(0, look == kDown ? 1 : 0);
    looks_[kNormal]->render(&painter, area);
    if (look == kHover || look == kDown) {
      painter.setCompositionMode(QPainter::CompositionMode_Plus);
      painter.setOpacity(look == kHover ? 0.12 : 0.05);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 6, 6);
    }
    return;
  }
  looks_[look]->render(&painter, area);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved(event->position().toPoint());
  QAbstractButton::mouseMoveEvent(event);
}

void PictureButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace tremmox::panel
