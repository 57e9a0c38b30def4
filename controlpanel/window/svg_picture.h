// A picture control: draws one SVG of the artwork at its own size from the
// top left corner, clipped to the control (a picture larger than its control
// shows its top left part), or, once SetScaled(true), scaled to the control.
//
// A still picture is rendered once per device pixel ratio and then drawn
// from that pixmap. An animated picture (an SVG whose animations all repeat
// indefinitely within the longest one's duration, and carry no `begin` of
// their own) is cut into frames of 100 ms: each frame is rendered the first
// time it is shown and kept, so after one pass of the loop the animation
// only draws pixmaps. It runs only while the picture is visible and its
// window is the active one, otherwise it stands still on its current frame;
// and it plays kLoopsPerWake loops after each wake (showing, the window
// becoming active, Wake()), then rests on its first frame: a window that
// nobody uses costs nothing.
// An animated picture is opaque: it must cover its whole place.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H
#define TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H

#include <QByteArray>
#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QSvgRenderer;

namespace tremmox::panel {

class SvgPicture : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameMs = 100;
  static constexpr int kLoopsPerWake = 2;

  // `resource` is a path such as ":/artwork/background.svg".
  SvgPicture(const QString& resource, QWidget* parent);

  QSize sizeHint() const override;
  // Draws the picture scaled to the control's size instead of at its own.
  void SetScaled(bool scaled);
  bool animated() const { return !frames_.isEmpty(); }
  // The animation's timer runs (visible, in the active window, awake).
  bool Animating() const { return timer_.isActive(); }
  // Plays kLoopsPerWake loops from the current frame, when it may run.
  void Wake();
  // Frames of the loop rendered so far, and the loop's length in frames.
  int FramesRendered() const;
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int CurrentFrame() const { return frame_; }
  // Renderings of the SVG so far (frames and still pictures).
  int RenderCount() const { return render_count_; }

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
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Starts or stops the timer by visibility and the window's activity.
  void UpdateAnimation();
  void NextFrame();
  // Renders `svg` at the picture's size and the current pixel ratio.
  QPixmap Render(QSvgRenderer& renderer) const;
  const QPixmap& Frame(int index);

  QSvgRenderer* renderer_;  // a still picture's; none for an animated one
  QSize default_size_;
  QByteArray source_;       // the SVG text of an animated picture
  QPixmap still_;           // a still picture, rendered once
  QVector<QPixmap> frames_;  // an animated picture's frames (null: not yet)
  int frame_ = 0;
  int loops_left_ = 0;
  bool scaled_ = false;
  mutable int render_count_ = 0;
  QTimer timer_;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_SVG_PICTURE_H
