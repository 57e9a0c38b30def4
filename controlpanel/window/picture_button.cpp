/*
 * Builds SVG renderers for a button once, at construction, and picks one per paint from the
 * button's state. Wide and small faces fill a template resource with the escaped word and one
 * colour set per look, giving four renderers. A picture face keeps a single renderer of its own
 * resource and imitates the hover and pressed looks with a light overlay. A transparent face keeps
 * none and paints only the focus mark. Hover comes from enter and leave events, pressed and
 * disabled from the base button, and each change calls update.
 */
#include "controlpanel/window/picture_button.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace tremmox::panel {

namespace {

// One colour set per look, pasted as text into the template's placeholders; kColours lists the
// looks in the order of the Look enum, so kColours[look] is read directly.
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

// An unreadable resource gives an empty array, so the placeholders are then replaced in empty text
// and the renderers get no SVG.
QByteArray Template(PictureButton::Face face) {
  QFile file(face == PictureButton::Face::kWide ? QStringLiteral(":/artwork/button_wide.svg")
                                                : QStringLiteral(":/artwork/button_small.svg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The word is escaped before it goes into the SVG text, so a word such as "A&B" goes in as
// "A&amp;B" and stays text instead of breaking the markup.
QByteArray Escaped(const QString& word) { return word.toHtmlEscaped().toUtf8(); }

}  // namespace

PictureButton::PictureButton(Face face, const QString& word, QWidget* parent)
    : QAbstractButton(parent), face_(face) {
  // Tracking is needed for mouseMoved to be emitted while no mouse button is held.
  setMouseTracking(true);
  // Tab reaches it; a click does not move the focus (no mark after a click).
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  if (face == Face::kWide || face == Face::kSmall) {
    setText(word);
    const QByteArray svg = Template(face);
    for (int look = 0; look < kLooks; ++look) {
      // replace works in place, so each look takes its own copy and the template keeps its
      // placeholders for the next look.
      QByteArray filled = svg;
      filled.replace("@WORD@", Escaped(word))
          .replace("@TOP@", kColours[look].top)
          .replace("@BOTTOM@", kColours[look].bottom)
          .replace("@EDGE@", kColours[look].edge)
          .replace("@ACCENT@", kColours[look].accent)
          .replace("@INK@", kColours[look].ink);
      // The renderers are children of the button and are deleted with it.
      looks_[look] = new QSvgRenderer(filled, this);
    }
  } else if (face == Face::kPicture) {
    // A picture sets only the kNormal slot; the others stay null and paintEvent reads no other
    // slot for this face.
    looks_[kNormal] = new QSvgRenderer(word, this);
  }
}

QSize PictureButton::sizeHint() const {
  // A transparent face has no renderer and falls back to 26 x 26.
  if (looks_[kNormal] != nullptr) return looks_[kNormal]->defaultSize();
  return {26, 26};
}

PictureButton::Look PictureButton::CurrentLook() const {
  // Disabled wins over pressed and pressed over hover, so a button held down under the pointer
  // shows the pressed look.
  if (!isEnabled()) return kDisabled;
  if (isDown()) return kDown;
  if (hover_) return kHover;
  return kNormal;
}

// The focus mark: a dashed light frame inside the button's edge, visible on
// the dark faces, on the pictures and over the banner.
void PictureButton::PaintFocusMark(QPainter& painter) const {
  if (!hasFocus()) return;
  // save and restore keep the mark opaque even after the picture overlay has changed the opacity
  // and composition mode, and keep those settings from leaking out.
  painter.save();
  painter.setOpacity(1.0);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setBrush(Qt::NoBrush);
  QPen pen(QColor(0xff, 0xe0, 0x8a), 1.5, Qt::DashLine);
  painter.setPen(pen);
  // Inset by 3 pixels on each side so the dashes lie inside the face's edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
  painter.restore();
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Nothing of its own is drawn, so the picture under the button shows through.
  if (face_ == Face::kTransparent) {
    PaintFocusMark(painter);
    return;
  }
  const Look look = CurrentLook();
  const QRectF area(QPointF(0, 0), QSizeF(size()));
  if (face_ == Face::kPicture) {
    // A picture has a single renderer: disabled dims it to 45 %, pressed shifts it down 1 pixel,
    // and hover or pressed adds white over it (12 % or 5 %).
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
    PaintFocusMark(painter);
    return;
  }
  // Wide and small faces draw the renderer of the current look, indexed by Look.
  looks_[look]->render(&painter, area);
  PaintFocusMark(painter);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  // Space is the button's own key already (press and release); Enter and
  // Return click as well, as a push button's do.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // animateClick shows the pressed look briefly and then emits clicked; auto-repeats are dropped
    // so holding Enter clicks once.
    if (!event->isAutoRepeat()) animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
  // The position is in the button's own coordinates.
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
