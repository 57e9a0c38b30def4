// TfmKrvTMXCPanel: the control panel's main window. It lays out every control
// of the panel (names as member and object names), shows the device link's
// state through the PanelView interface, and handles the user's clicks: the
// manual-control boxes, Restart, Default, Apply, Test, the hidden
// alternative-mode gesture, the partner banner and the debug area with its
// automatic restart loop.
//
// Without debug mode the window is cut to 436 pixels, so the debug area on
// the right (from x 472 on) is outside it and debug lines are dropped.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H
#define TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H

#include <QWidget>

#include <memory>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/panel_view.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace tremmox::panel {

class BoundCheckBox;
class PictureButton;
class SvgPicture;
class TfmKrvTest;
class TfmQrd_TMX_PromoMain;
class TfmQrd_TMX_PromoMainEn;

class TfmKrvTMXCPanel : public QWidget, public PanelView {
  Q_OBJECT
 public:
  // FormCreate. `show_debug` switches debug mode on (the --debug option).
  // The HID controller starts here; its first scan runs once the event loop
  // runs.
  TfmKrvTMXCPanel(TdmKrvMainData& data, bool show_debug, QWidget* parent = nullptr);
  // FormDestroy: tmClose on the library object when there is one.
  ~TfmKrvTMXCPanel() override;

  static QString BaseCaption() { return QStringLiteral("Cushara control panel"); }

  void ShowAltMode(bool visible);
  bool ShowDebug() const { return show_debug_; }
  bool AutoRunning() const { return auto_running_; }

  DeviceLink& Link() { return *link_; }
  HidCtl& Controller() { return *hid_ctl_; }
  TfmKrvTest* TestWindow() const { return fmKrvTest_; }
  TfmQrd_TMX_PromoMainEn* PromoEn() const { return promo_en_; }
  TfmQrd_TMX_PromoMain* PromoRu() const { return promo_ru_; }

  // Handlers.
  void dbcbAudioPotOnClick();
  void dbcbUSBPotOnClick();
  void sbtnTMXRestartClick();
  void sbtnTMXDefaultClick();
  void sbtnTMXSaveToEPROMClick();
  void sbtnTestClick();
  void SpeedButton2Click();
  void Image1MouseMove(QPoint position);
  void imgKorvaneLogoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                               bool double_click);
  void JvTransparentButton1MouseMove();
  void JvTransparentButton1Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // PanelView.
  bool AudioOnChecked() const override;
  void SetAudioOnChecked(bool sound) override;
  int AudioAttPosition() const override;
  void SetAudioAttPosition(int position) override;
  void SetAudioAttVisible(bool visible) override;
  int UsbAttPosition() const override;
  void SetUsbAttPosition(int position) override;
  void SetUsbAttVisible(bool visible) override;
  void SetUsbPotOnEnabled(bool enabled) override;
  void SetUsbPotOnHint(const QString& hint) override;
  void SetTmxOnVisible(bool visible) override;
  void SetButtonEnabled(DeviceButton button, bool enabled) override;
  void SetStatus(const QString& text) override;
  void DebugLog(const QString& line) override;
  void CloseTestWindow() override;
  void ReportError(const QString& text) override;

  // Controls.
  SvgPicture* Image1 = nullptr;
  SvgPicture* imgTMXOn = nullptr;
  QLabel* Label7 = nullptr;
  QRadioButton* rbAudioOn = nullptr;
  QLabel* Label5 = nullptr;
  QRadioButton* rbUsbOn = nullptr;
  QLabel* Label6 = nullptr;
  BoundCheckBox* dbcbAudioPotOn = nullptr;
  QLabel* Label2 = nullptr;
  QSlider* sldAudioATT = nullptr;
  BoundCheckBox* dbcbUSBPotOn = nullptr;
  QLabel* Label8 = nullptr;
  QSlider* sldUsbATT = nullptr;
  // The sliders' values beside them (shown with their slider).
  QLabel* lbAudioATTValue = nullptr;
  QLabel* lbUsbATTValue = nullptr;
  SvgPicture* imgKorvaneLogoBottom = nullptr;
  BoundCheckBox* dbcbZornMode = nullptr;
  QLabel* lbZornMode = nullptr;
  QLabel* lbTMXStatus = nullptr;
  PictureButton* sbtnTMXRestart = nullptr;
  PictureButton* sbtnTMXDefault = nullptr;
  PictureButton* sbtnTMXSaveToEPROM = nullptr;
  PictureButton* sbtnTest = nullptr;
  PictureButton* SpeedButton2 = nullptr;
  SvgPicture* imgKorvaneLogo = nullptr;
  SvgPicture* JvGIFAqrd = nullptr;
  SvgPicture* imgRevur = nullptr;
  PictureButton* JvTransparentButton1 = nullptr;
  QPlainTextEdit* mmDebug = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;

 signals:
  // The Auto loop started (true) or ended (false).
  void autoRunningChanged(bool running);
  // The status line changed to `text`.
  void statusShown(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose

 private:
  void CreateControls();
  // The controls of the debug area, from mmDebug to Label4.
  QList<QWidget*> DebugArea() const;
  void BindRecord();
  QLabel* WhiteLabel(const char* name, const QString& text, int left, int top);
  // Restart and Default: a command frame after which the seat re-enumerates.
  void SendResettingCommand(const QString& name, uint8_t command);
  // The animated partner banner in place of the still one.
  void ShowAnimatedBanner();

  TdmKrvMainData& data_;
  bool show_debug_ = false;
  bool auto_running_ = false;
  bool centred_ = false;
  std::unique_ptr<HidCtl> hid_ctl_;
  std::unique_ptr<DeviceLink> link_;
  TfmKrvTest* fmKrvTest_ = nullptr;
  TfmQrd_TMX_PromoMainEn* promo_en_ = nullptr;
  TfmQrd_TMX_PromoMain* promo_ru_ = nullptr;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H
