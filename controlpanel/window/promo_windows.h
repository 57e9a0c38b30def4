// The two promo windows: borderless 640 x 480 pictures of the partner game's
// bonus with transparent buttons over the drawn ones. The English window
// TfmQrd_TMX_PromoMainEn opens the registration address as it is; the Russian
// window TfmQrd_TMX_PromoMain appends the seat's promotional code typed into
// its field (upper case as typed). The address opens in the system's browser
// through Qt's desktop services; the window then closes. When no browser can
// be started the window stays and says so, with the address to copy.
//
// The window always lies inside the available area of its owner's screen:
// where 640 x 480 does not fit (a small screen, a scale factor of 2), the
// picture and its buttons are scaled down to fit. Escape closes it, and
// its buttons take the focus with Tab and click on Space and Enter.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_PROMO_WINDOWS_H
#define TREMMOX_CONTROLPANEL_WINDOW_PROMO_WINDOWS_H

#include <QWidget>

#include <QList>
#include <QPair>
#include <QRect>

class QLabel;
class QLineEdit;

namespace tremmox::panel {

class PictureButton;
class SvgPicture;

class PromoWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 640;
  static constexpr int kDesignHeight = 480;

  SvgPicture* Image1 = nullptr;
  PictureButton* sbtnGetBonus = nullptr;
  PictureButton* sbtnClose = nullptr;
  // "No web browser could be started..." with the address; hidden until then.
  QLabel* lbNoBrowser = nullptr;

  // The window's place in a screen's available area `available`: centred,
  // 640 x 480 when that fits, otherwise scaled down (aspect kept) to fit.
  static QRect Placement(const QRect& available);

  // Shows the window modally, centred on its owner's screen.
  void ShowModal();

  void sbtnGetBonusClick();
  void sbtnCloseClick();

 protected:
  PromoWindow(const QString& name, const QString& background, QWidget* owner);
  void keyPressEvent(QKeyEvent* event) override;
  // Places `child` at `design` (in the 640 x 480 picture's pixels), now and
  // at every scale the window takes.
  void Place(QWidget* child, const QRect& design);
  // The code appended to the address; nothing in the English window.
  virtual QString Code() const { return {}; }

 private:
  void ApplyScale(qreal scale);

  QList<QPair<QWidget*, QRect>> places_;
};

class TfmQrd_TMX_PromoMainEn : public PromoWindow {
  Q_OBJECT
 public:
  explicit TfmQrd_TMX_PromoMainEn(QWidget* owner);
};

class TfmQrd_TMX_PromoMain : public PromoWindow {
  Q_OBJECT
 public:
  explicit TfmQrd_TMX_PromoMain(QWidget* owner);

  QLineEdit* Edit1 = nullptr;
  QLabel* lbPromoKey = nullptr;

 protected:
  QString Code() const override;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_PROMO_WINDOWS_H
