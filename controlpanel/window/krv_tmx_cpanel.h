// TfmKrvTMXCPanel: the control panel's main window. It lays out every control
// of the panel (names as member and object names), shows what the seat
// channel reports (its controls, phase and the outcome of each operation),
// and handles the user's clicks: the manual-control boxes, Restart, Default,
// Apply, Test, Retry, the hidden alternative-mode gesture, the partner banner
// and the debug area with its automatic restart loop. Every exchange with
// the seat runs on the channel's worker: the window never waits for the seat.
//
// Without debug mode the window is cut to 436 pixels, so the debug area on
// the right (from x 472 on) is outside it and debug lines are dropped.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H
#define TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H

#include <QWidget>

#include <memory>

#include "controlpanel/core/main_data.h"
#include "controlpanel/core/seat_channel.h"

class QEventLoop;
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

class TfmKrvTMXCPanel : public QWidget {
  Q_OBJECT
 public:
  // FormCreate. `show_debug` switches debug mode on (the --debug option).
  // The seat channel starts here: its worker links and reads the seat.
  explicit TfmKrvTMXCPanel(bool show_debug, QWidget* parent = nullptr);
  // FormDestroy: the channel stops its worker and closes the library object.
  ~TfmKrvTMXCPanel() override;

  static QString BaseCaption() { return QStringLiteral("Cushara control panel"); }

  void ShowAltMode(bool visible);
  bool ShowDebug() const { return show_debug_; }
  bool AutoRunning() const { return auto_running_; }

  SeatChannel& Channel() { return *channel_; }
  // The window-side data module (the record the boxes are bound to, the
  // tmApi object of the connection).
  TdmKrvMainData& Data() { return channel_->Data(); }
  // An operation (Apply, Test, Restart, Default) was asked for and has not
  // ended yet.
  bool Busy() const { return busy_; }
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
  void sbtnRetryClick();

  void SetStatus(const QString& text);
  void DebugLog(const QString& line);
  void CloseTestWindow();
  void ReportError(const QString& text);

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
  // What became of the last operation ("Stored in the seat." or "Not
  // stored: ..."), or after a read error what the owner can do.
  QLabel* lbOutcome = nullptr;
  PictureButton* sbtnRetry = nullptr;  // shown after "Read error!"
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
  // An operation ended; `text` is what the window shows of it.
  void outcomeShown(tremmox::panel::SeatOperation operation, bool stored, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose

 private:
  void CreateControls();
  // The controls of the debug area, from mmDebug to Label4.
  QList<QWidget*> DebugArea() const;
  void BindRecord();
  QLabel* WhiteLabel(const char* name, const QString& text, int left, int top);
  // The record as the user edited it: the three controls copied in.
  ParamValues EditedValues();
  // Marks an operation with the seat as under way: the device buttons off
  // until its outcome, `progress` in the outcome label.
  void BeginOperation(const QString& progress);
  // Applies what the channel reports: its controls (`whole`: every value,
  // else only those that changed since the last report, so that a status
  // change does not undo the user's edits) and the phase.
  void ApplyControls(const SeatControls& controls, bool whole);
  void OnPhase(LinkPhase phase);
  void OnOperationFinished(SeatOperation operation, bool stored, const QString& text,
                           const QString& cause);
  void OnApplyConflict(const QStringList& fields);
  // Which controls can be used now (edits only on a seat that is read and
  // not being read again, operations not while one runs) and how the seat
  // icon looks.
  void UpdateEnabled();
  bool SeatReady() const;
  // Asks `question` in a Yes/No box named `name`; true on Yes.
  bool Ask(const char* name, const QString& question);
  // The animated partner banner in place of the still one.
  void ShowAnimatedBanner();

  bool show_debug_ = false;
  bool auto_running_ = false;
  bool centred_ = false;
  bool busy_ = false;
  bool reading_ = false;  // the status line shows a read under way
  QEventLoop* auto_wait_ = nullptr;  // the Auto loop's wait, while it runs
  SeatControls shown_;  // the channel's controls as last applied
  std::unique_ptr<SeatChannel> channel_;
  TfmKrvTest* fmKrvTest_ = nullptr;
  TfmQrd_TMX_PromoMainEn* promo_en_ = nullptr;
  TfmQrd_TMX_PromoMain* promo_ru_ = nullptr;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_KRV_TMX_CPANEL_H
