// The two promo windows: borderless 640 x 480 pictures of the partner game's
// bonus with transparent buttons over the drawn ones. The English window
// TfmQrd_TMX_PromoMainEn opens the registration address as it is; the Russian
// window TfmQrd_TMX_PromoMain appends the seat's promotional code typed into
// its field (upper case as typed). The address opens in the system's browser
// through Qt's desktop services; the window then closes.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_PROMO_WINDOWS_H
#define TREMMOX_CONTROLPANEL_WINDOW_PROMO_WINDOWS_H

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tremmox::panel {

class PictureButton;
class SvgPicture;

class PromoWindow : public QWidget {
  Q_OBJECT
 public:
  SvgPicture* Image1 = nullptr;
  PictureButton* sbtnGetBonus = nullptr;
  PictureButton* sbtnClose = nullptr;

  // Shows the window modally, centred on the screen.
  void ShowModal();

  void sbtnGetBonusClick();
  void sbtnCloseClick();

 protected:
  PromoWindow(const QString& name, const QString& background, QWidget* owner);
  // The code appended to the address; nothing in the English window.
  virtual QString Code() const { return {}; }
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
