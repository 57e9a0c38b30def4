// A picture control: draws one SVG of the artwork at its own size from the
// top left corner, clipped to the control (a picture larger than its control
// shows its top left part). Animated pictures repaint 25 times a second
// while they are visible; a hidden picture asks for no repaints.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H
#define TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H

#include <QWidget>

class QSvgRenderer;

namespace tremmox::panel {

class SvgPicture : public QWidget {
  Q_OBJECT
 public:
  // `resource` is a path such as ":/artwork/background.svg".
  SvgPicture(const QString& resource, QWidget* parent);

  QSize sizeHint() const override;
  bool animated() const;

 signals:
  // Pointer moves over the picture (tracking is on), in its coordinates.
  void mouseMoved(QPoint position);
  // A press on the picture, with its buttons, modifiers and double-click flag.
  void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool double_click);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QSvgRenderer* renderer_;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H
