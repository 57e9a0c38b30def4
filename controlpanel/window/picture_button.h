// A flat picture button of the artwork: a framed face with its word, drawn
// from one of the button templates (wide 115 x 32, small 52 x 32) in four
// looks: normal, under the pointer, pressed, disabled. A button made with a
// picture of its own (the Russian get-bonus button) shows that picture,
// brightened under the pointer and dimmed when disabled. A transparent button
// draws nothing and only takes the clicks over a drawn button.
//
// Every face takes keyboard focus with Tab (a click leaves the focus alone), draws a focus mark while
// it has it (a transparent button draws only that mark) and clicks on Space,
// Enter and Return. A button without a word needs an accessible name from its
// owner; one with a word is named by it.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_PICTURE_BUTTON_H
#define TREMMOX_CONTROLPANEL_WINDOW_PICTURE_BUTTON_H

#include <QAbstractButton>
#include <array>

class QPainter;
class QSvgRenderer;

namespace tremmox::panel {

class PictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Face { kWide, kSmall, kPicture, kTransparent };

  // kWide and kSmall take `word`; kPicture takes a resource path in `word`.
  PictureButton(Face face, const QString& word, QWidget* parent);

  QSize sizeHint() const override;

 signals:
  // Pointer moves over the button (tracking is on).
  void mouseMoved(QPoint position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum Look { kNormal, kHover, kDown, kDisabled, kLooks };
  Look CurrentLook() const;
  void PaintFocusMark(QPainter& painter) const;

  Face face_;
  std::array<QSvgRenderer*, kLooks> looks_{};
  bool hover_ = false;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_PICTURE_BUTTON_H
