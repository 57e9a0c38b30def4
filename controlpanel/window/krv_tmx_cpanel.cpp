#include "controlpanel/window/krv_tmx_cpanel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include "controlpanel/core/panel_utils.h"
#include "controlpanel/core/param_block.h"
#include "controlpanel/window/bound_check_box.h"
#include "controlpanel/window/krv_test.h"
#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/promo_windows.h"
#include "controlpanel/window/svg_picture.h"
#include "controlpanel/window/version_resource.h"

namespace tremmox::panel {

namespace {

constexpr int kDesignWidth = 1147;
constexpr int kDesignHeight = 360;
constexpr int kImage1Width = 466;
constexpr QRect kLogoPlace(274, 11, 116, 40);

const QString kSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal { border-image: url(:/artwork/slider_ruler.svg); height: 9px;"
    " margin: 0; }"
    "QSlider::handle:horizontal { image: url(:/artwork/slider_thumb.svg); width: 11px;"
    " height: 9px; margin: 0; }"
    // The focus mark of a slider: a lit thumb on a faintly lit ruler.
    "QSlider:focus { background: rgba(255, 224, 138, 60); }"
    "QSlider::handle:horizontal:focus { image: url(:/artwork/slider_thumb_focus.svg); }");

// A label that clicks its control: a click on the words "Sound", "USB" or
// "Manual control" acts as a click on the radio button or box beside them.
// The label is the control's buddy too.
class LabelClicksControl : public QObject {
 public:
  LabelClicksControl(QLabel* label, QAbstractButton* control)
      : QObject(label), label_(label), control_(control) {
    label->setBuddy(control);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease) {
      const auto* release = static_cast<QMouseEvent*>(event);
      if (release->button() == Qt::LeftButton &&
          label_->rect().contains(release->position().toPoint()) && control_->isEnabled() &&
          control_->isVisible()) {
        control_->click();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QLabel* label_;
  QAbstractButton* control_;
};

// What the owner can do while the seat cannot be read.
const QString kRetryAdvice = QStringLiteral(
    "The seat does not answer. Trying again; you can also re-plug it or press Retry.");

// The words a slider's tooltip shows.
QString AttenuationText(const QString& channel, int value) {
  return QStringLiteral("%1 attenuation: %2 of 255").arg(channel).arg(value);
}

// Shows a slider's value beside it (and in its tooltip, with the unit), and
// shows or hides that value with the slider.
class SliderValue : public QObject {
 public:
  SliderValue(QSlider* slider, QLabel* value, const QString& channel)
      : QObject(slider), slider_(slider), value_(value), channel_(channel) {
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setAccessibleName(QStringLiteral("%1 attenuation").arg(channel));
    slider->installEventFilter(this);
    connect(slider, &QSlider::valueChanged, this, &SliderValue::Show);
    Show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The slider's own shown or hidden state, whether or not the window shows.
    if (watched == slider_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
      value_->setVisible(event->type() == QEvent::ShowToParent);
    return QObject::eventFilter(watched, event);
  }

 private:
  void Show() {
    value_->setText(QString::number(slider_->value()));
    value_->resize(value_->sizeHint().expandedTo(QSize(30, 0)));
    slider_->setToolTip(AttenuationText(channel_, slider_->value()));
  }

  QSlider* slider_;
  QLabel* value_;
  QString channel_;
};

}  // namespace

TfmKrvTMXCPanel::TfmKrvTMXCPanel(bool show_debug, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      show_debug_(show_debug),
      channel_(std::make_unique<SeatChannel>(/*library_enabled=*/true)) {
  setObjectName(QStringLiteral("fmKrvTMXCPanel"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  setFont(tahoma);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(grey);
  setAutoFillBackground(true);

  // Caption with the version of the program's own version record.
  setWindowTitle(CaptionWithVersion(BaseCaption(), &ProgramVersionResource()));

  CreateControls();
  // Without debug mode the window is cut to the background picture less its
  // right margin, which leaves the debug area outside. Its controls are
  // hidden as well: outside the window they must take neither the focus nor
  // a key (Space on an unseen Auto would start the restart loop).
  setFixedSize(show_debug_ ? kDesignWidth : kImage1Width - 30, kDesignHeight);
  for (QWidget* control : DebugArea()) control->setVisible(show_debug_);
  ShowAltMode(false);

  SeatChannel* c = channel_.get();
  connect(c, &SeatChannel::seatControlsChanged, this,
          [this](const SeatControls& controls) { ApplyControls(controls, false); });
  connect(c, &SeatChannel::statusChanged, this, &TfmKrvTMXCPanel::SetStatus);
  connect(c, &SeatChannel::debugLine, this, &TfmKrvTMXCPanel::DebugLog);
  connect(c, &SeatChannel::phaseChanged, this, &TfmKrvTMXCPanel::OnPhase);
  connect(c, &SeatChannel::operationFinished, this, &TfmKrvTMXCPanel::OnOperationFinished);
  connect(c, &SeatChannel::applyConflict, this, &TfmKrvTMXCPanel::OnApplyConflict);
  connect(c, &SeatChannel::closeTestWindowRequested, this, &TfmKrvTMXCPanel::CloseTestWindow);
  connect(c, &SeatChannel::errorReported, this, &TfmKrvTMXCPanel::ReportError);
  BindRecord();
  ApplyControls(channel_->Controls(), true);
  OnPhase(channel_->Phase());
}

TfmKrvTMXCPanel::~TfmKrvTMXCPanel() {
  auto_running_ = false;
  if (auto_wait_ != nullptr) auto_wait_->quit();
  // The test window deletes its effects through the channel's library
  // object: it goes first, then the channel (which closes that object).
  delete fmKrvTest_;
  fmKrvTest_ = nullptr;
  channel_.reset();
}

QLabel* TfmKrvTMXCPanel::WhiteLabel(const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromLatin1(name));
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(10);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  label->adjustSize();
  label->move(left, top);
  return label;
}

void TfmKrvTMXCPanel::CreateControls() {
  Image1 = new SvgPicture(QStringLiteral(":/artwork/background.svg"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, kImage1Width, kDesignHeight);
  connect(Image1, &SvgPicture::mouseMoved, this, &TfmKrvTMXCPanel::Image1MouseMove);

  imgTMXOn = new SvgPicture(QStringLiteral(":/artwork/seat_on.svg"), this);
  imgTMXOn->setObjectName(QStringLiteral("imgTMXOn"));
  imgTMXOn->setGeometry(30, 2, 55, 73);
  connect(imgTMXOn, &SvgPicture::mouseMoved, this,
          [this](QPoint p) { Image1MouseMove(imgTMXOn->mapTo(this, p)); });

  Label7 = WhiteLabel("Label7", QStringLiteral("Mode"), 27, 80);
  rbAudioOn = new QRadioButton(this);
  rbAudioOn->setObjectName(QStringLiteral("rbAudioOn"));
  rbAudioOn->setGeometry(91, 81, 15, 15);
  rbAudioOn->setChecked(true);
  rbAudioOn->setAccessibleName(QStringLiteral("Sound"));
  Label5 = WhiteLabel("Label5", QStringLiteral("Sound"), 109, 81);
  new LabelClicksControl(Label5, rbAudioOn);
  rbUsbOn = new QRadioButton(this);
  rbUsbOn->setObjectName(QStringLiteral("rbUsbOn"));
  rbUsbOn->setGeometry(156, 81, 15, 15);
  rbUsbOn->setAccessibleName(QStringLiteral("USB"));
  Label6 = WhiteLabel("Label6", QStringLiteral("USB"), 177, 81);
  new LabelClicksControl(Label6, rbUsbOn);

  ParamRecord& record = channel_->Data().cdsTMXParams;
  dbcbAudioPotOn = new BoundCheckBox(record, QStringLiteral("Status_1"), this);
  dbcbAudioPotOn->setObjectName(QStringLiteral("dbcbAudioPotOn"));
  dbcbAudioPotOn->setGeometry(46, 108, 13, 14);
  dbcbAudioPotOn->setToolTip(QStringLiteral("Adjustment of the vibration on the remote control"));
  connect(dbcbAudioPotOn, &QCheckBox::clicked, this, &TfmKrvTMXCPanel::dbcbAudioPotOnClick);
  Label2 = WhiteLabel("Label2", QStringLiteral("Manual control"), 65, 107);
  Label2->resize(144, 17);
  // Both boxes read "Manual control" on screen; their names say which channel.
  dbcbAudioPotOn->setAccessibleName(QStringLiteral("Manual control of sound"));
  new LabelClicksControl(Label2, dbcbAudioPotOn);

  sldAudioATT = new QSlider(Qt::Horizontal, this);
  sldAudioATT->setObjectName(QStringLiteral("sldAudioATT"));
  sldAudioATT->setGeometry(46, 141, 154, 9);
  sldAudioATT->setRange(0, 255);
  sldAudioATT->setStyleSheet(kSliderStyle);
  lbAudioATTValue = WhiteLabel("lbAudioATTValue", QString(), 204, 137);
  new SliderValue(sldAudioATT, lbAudioATTValue, QStringLiteral("Sound"));

  dbcbUSBPotOn = new BoundCheckBox(record, QStringLiteral("Status_2"), this);
  dbcbUSBPotOn->setObjectName(QStringLiteral("dbcbUSBPotOn"));
  dbcbUSBPotOn->setGeometry(46, 161, 13, 14);
  connect(dbcbUSBPotOn, &QCheckBox::clicked, this, &TfmKrvTMXCPanel::dbcbUSBPotOnClick);
  Label8 = WhiteLabel("Label8", QStringLiteral("Manual control"), 65, 160);
  dbcbUSBPotOn->setAccessibleName(QStringLiteral("Manual control of USB"));
  new LabelClicksControl(Label8, dbcbUSBPotOn);

  sldUsbATT = new QSlider(Qt::Horizontal, this);
  sldUsbATT->setObjectName(QStringLiteral("sldUsbATT"));
  sldUsbATT->setGeometry(46, 192, 154, 9);
  sldUsbATT->setRange(0, 255);
  sldUsbATT->setStyleSheet(kSliderStyle);
  lbUsbATTValue = WhiteLabel("lbUsbATTValue", QString(), 204, 188);
  new SliderValue(sldUsbATT, lbUsbATTValue, QStringLiteral("USB"));

  imgKorvaneLogoBottom = new SvgPicture(QStringLiteral(":/artwork/logo_bottom.svg"), this);
  imgKorvaneLogoBottom->setObjectName(QStringLiteral("imgKorvaneLogoBottom"));
  imgKorvaneLogoBottom->setGeometry(54, 213, 147, 45);
  connect(imgKorvaneLogoBottom, &SvgPicture::mouseMoved, this,
          [this](QPoint p) { Image1MouseMove(imgKorvaneLogoBottom->mapTo(this, p)); });

  dbcbZornMode = new BoundCheckBox(record, QStringLiteral("Status_7"), this);
  dbcbZornMode->setObjectName(QStringLiteral("dbcbZornMode"));
  dbcbZornMode->setGeometry(70, 230, 13, 14);
  lbZornMode = WhiteLabel("lbZornMode", QStringLiteral("Alternative mode"), 89, 229);
  dbcbZornMode->setAccessibleName(QStringLiteral("Alternative mode"));
  new LabelClicksControl(lbZornMode, dbcbZornMode);

  lbTMXStatus = WhiteLabel("lbTMXStatus", QStringLiteral("Disconnected"), 30, 264);
  lbTMXStatus->resize(380, lbTMXStatus->height());
  lbTMXStatus->setAccessibleDescription(QStringLiteral("Seat status"));

  // Right of the banner, under the buttons: the outcome of the last
  // operation, or what to do while the seat cannot be read, and Retry.
  lbOutcome = new QLabel(this);
  lbOutcome->setObjectName(QStringLiteral("lbOutcome"));
  QFont small(QStringLiteral("Tahoma"));
  small.setPixelSize(10);
  lbOutcome->setFont(small);
  lbOutcome->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  lbOutcome->setWordWrap(true);
  lbOutcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbOutcome->setGeometry(292, 283, 140, 40);
  lbOutcome->setAccessibleName(QStringLiteral("Result"));

  auto device_button = [this](const char* name, const QString& word, int top) {
    auto* b = new PictureButton(PictureButton::Face::kWide, word, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(266, top, 115, 32);
    return b;
  };
  sbtnTMXRestart = device_button("sbtnTMXRestart", QStringLiteral("Restart"), 80);
  sbtnTMXDefault = device_button("sbtnTMXDefault", QStringLiteral("Default"), 114);
  sbtnTMXSaveToEPROM = device_button("sbtnTMXSaveToEPROM", QStringLiteral("Apply"), 148);
  sbtnTest = device_button("sbtnTest", QStringLiteral("Test"), 183);
  SpeedButton2 = device_button("SpeedButton2", QStringLiteral("Close"), 221);
  sbtnRetry = device_button("sbtnRetry", QStringLiteral("Retry"), 324);
  sbtnRetry->setGeometry(292, 324, 115, 32);
  sbtnRetry->setAccessibleName(QStringLiteral("Retry"));
  sbtnRetry->hide();
  connect(sbtnRetry, &QAbstractButton::clicked, this, &TfmKrvTMXCPanel::sbtnRetryClick);
  connect(sbtnTMXRestart, &QAbstractButton::clicked, this, &TfmKrvTMXCPanel::sbtnTMXRestartClick);
  connect(sbtnTMXDefault, &QAbstractButton::clicked, this, &TfmKrvTMXCPanel::sbtnTMXDefaultClick);
  connect(sbtnTMXSaveToEPROM, &QAbstractButton::clicked, this,
          &TfmKrvTMXCPanel::sbtnTMXSaveToEPROMClick);
  connect(sbtnTest, &QAbstractButton::clicked, this, &TfmKrvTMXCPanel::sbtnTestClick);
  connect(SpeedButton2, &QAbstractButton::clicked, this, &TfmKrvTMXCPanel::SpeedButton2Click);

  imgKorvaneLogo = new SvgPicture(QStringLiteral(":/artwork/logo_korvane.svg"), this);
  imgKorvaneLogo->setObjectName(QStringLiteral("imgKorvaneLogo"));
  imgKorvaneLogo->setGeometry(kLogoPlace);
  imgKorvaneLogo->hide();
  connect(imgKorvaneLogo, &SvgPicture::mousePressed, this,
          &TfmKrvTMXCPanel::imgKorvaneLogoMouseDown);
  // The pointer moving on the logo is the background's move as well: the
  // logo hides again once the pointer leaves its place.
  connect(imgKorvaneLogo, &SvgPicture::mouseMoved, this,
          [this](QPoint p) { Image1MouseMove(imgKorvaneLogo->mapTo(this, p)); });

  JvGIFAqrd = new SvgPicture(QStringLiteral(":/artwork/banner.svg"), this);
  JvGIFAqrd->setObjectName(QStringLiteral("JvGIFAqrd"));
  JvGIFAqrd->setGeometry(120, 287, 166, 70);
  JvGIFAqrd->setAttribute(Qt::WA_TransparentForMouseEvents);
  imgRevur = new SvgPicture(QStringLiteral(":/artwork/banner_still.svg"), this);
  imgRevur->setObjectName(QStringLiteral("imgRevur"));
  imgRevur->setGeometry(120, 286, 166, 70);
  imgRevur->setAttribute(Qt::WA_TransparentForMouseEvents);
  imgRevur->hide();
  JvTransparentButton1 = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  JvTransparentButton1->setObjectName(QStringLiteral("JvTransparentButton1"));
  JvTransparentButton1->setGeometry(122, 289, 164, 70);
  JvTransparentButton1->setAccessibleName(QStringLiteral("Partner bonus: Ashen Frontier"));
  JvTransparentButton1->setToolTip(QStringLiteral("Partner bonus: Ashen Frontier"));
  connect(JvTransparentButton1, &PictureButton::mouseMoved, this,
          &TfmKrvTMXCPanel::JvTransparentButton1MouseMove);
  connect(JvTransparentButton1, &QAbstractButton::clicked, this,
          &TfmKrvTMXCPanel::JvTransparentButton1Click);

  // Debug area.
  mmDebug = new QPlainTextEdit(this);
  mmDebug->setObjectName(QStringLiteral("mmDebug"));
  mmDebug->setGeometry(497, 8, 594, 185);
  mmDebug->setPlainText(QStringLiteral("Memo1"));
  mmDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit1 = new QLineEdit(QStringLiteral("400"), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(472, 199, 41, 21);
  auto debug_button = [this](const char* name, const QString& text, int left, int top) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 75, 25);
    return b;
  };
  Button2 = debug_button("Button2", QStringLiteral("Auto"), 497, 199);
  Button1 = debug_button("Button1", QStringLiteral("STOP"), 497, 230);
  Button3 = debug_button("Button3", QStringLiteral("Read EPROM"), 754, 199);
  Button4 = debug_button("Button4", QStringLiteral("Бонус"), 472, 261);
  connect(Button2, &QPushButton::clicked, this, &TfmKrvTMXCPanel::Button2Click);
  connect(Button1, &QPushButton::clicked, this, &TfmKrvTMXCPanel::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TfmKrvTMXCPanel::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TfmKrvTMXCPanel::Button4Click);
  auto black_label = [this](const char* name, int left, int top) {
    auto* label = new QLabel(QString::fromLatin1(name), this);
    label->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    label->move(left, top);
    label->resize(60, label->sizeHint().height());
    return label;
  };
  Label3 = black_label("Label3", 576, 208);
  Label4 = black_label("Label4", 584, 232);
}

QList<QWidget*> TfmKrvTMXCPanel::DebugArea() const {
  return {mmDebug, Edit1, Button2, Button1, Button3, Button4, Label3, Label4};
}

// After every change of the record (a read, or a click on a bound box): the
// alternative-mode box shows when the seat has that mode on, and the
// USB slider follows its manual-control box, as the sound slider does. A
// seat with the short layout has no USB channel, so there the box stays
// disabled and the slider hidden; once another seat is read, the box is
// usable again.
void TfmKrvTMXCPanel::BindRecord() {
  connect(&Data().cdsTMXParams, &ParamRecord::changed, this, [this] {
    // A seat with the alternative mode on shows its box, whatever the
    // gesture: the owner must see that the mode is on to switch it off.
    if (Data().cdsTMXParams.Field(QStringLiteral("Status_7")).value_or(0) != 0) ShowAltMode(true);
    const uint16_t firmware = channel_->FirmwareVersion();
    if (firmware == 0) return;
    const bool short_layout = firmware == kShortLayoutFirmware;
    dbcbUSBPotOn->setEnabled(!short_layout);
    sldUsbATT->setVisible(!short_layout && !dbcbUSBPotOn->isChecked());
  });
}

void TfmKrvTMXCPanel::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  QWidget::showEvent(event);
}

void TfmKrvTMXCPanel::closeEvent(QCloseEvent* event) {
  // The window goes and the program ends with it (it is the application's
  // last window); a running Auto loop ends at once.
  auto_running_ = false;
  if (auto_wait_ != nullptr) auto_wait_->quit();
  QWidget::closeEvent(event);
}

void TfmKrvTMXCPanel::ShowAltMode(bool visible) {
  lbZornMode->setVisible(visible);
  dbcbZornMode->setVisible(visible);
  imgKorvaneLogoBottom->setVisible(!visible);
}

void TfmKrvTMXCPanel::dbcbAudioPotOnClick() { sldAudioATT->setVisible(!dbcbAudioPotOn->isChecked()); }

void TfmKrvTMXCPanel::dbcbUSBPotOnClick() { sldUsbATT->setVisible(!dbcbUSBPotOn->isChecked()); }

bool TfmKrvTMXCPanel::Ask(const char* name, const QString& question) {
  QMessageBox confirm(QMessageBox::Question, QStringLiteral("Confirm"), question,
                      QMessageBox::Yes | QMessageBox::No, this);
  confirm.setObjectName(QString::fromLatin1(name));
  confirm.setDefaultButton(QMessageBox::Yes);
  return confirm.exec() == QMessageBox::Yes;
}

ParamValues TfmKrvTMXCPanel::EditedValues() {
  ParamValues edited = Data().cdsTMXParams.Values();
  edited.Status_[0] = rbAudioOn->isChecked();
  edited.ATT = static_cast<uint16_t>(sldAudioATT->value());
  edited.ATT_FFB = static_cast<uint16_t>(sldUsbATT->value());
  return edited;
}

void TfmKrvTMXCPanel::BeginOperation(const QString& progress) {
  busy_ = true;
  lbOutcome->setText(progress);
  UpdateEnabled();
}

void TfmKrvTMXCPanel::sbtnTMXRestartClick() {
  DebugLog(QStringLiteral("Restart"));
  BeginOperation(QStringLiteral("Restarting the seat ..."));
  channel_->Restart();
}

void TfmKrvTMXCPanel::sbtnTMXDefaultClick() {
  // Default replaces every stored setting: asked first, as Apply is.
  if (!Ask("DefaultConfirm",
           QStringLiteral("Restore the factory settings? The settings stored in the seat will "
                          "be replaced.")))
    return;
  DebugLog(QStringLiteral("Default"));
  BeginOperation(QStringLiteral("Restoring the factory settings ..."));
  channel_->Default();
}

void TfmKrvTMXCPanel::sbtnTMXSaveToEPROMClick() {
  if (!Ask("ApplyConfirm", QStringLiteral("Apply the changes?"))) return;
  DebugLog(QStringLiteral("Save to EPROM"));
  BeginOperation(QStringLiteral("Storing ..."));
  channel_->Apply(EditedValues());
}

void TfmKrvTMXCPanel::OnApplyConflict(const QStringList& fields) {
  const ParamValues edited = EditedValues();
  if (Ask("ApplyConflictConfirm",
          QStringLiteral("The seat's settings were changed by another program: %1. Overwrite?")
              .arg(fields.join(QStringLiteral(", "))))) {
    channel_->Apply(edited, true);
    return;
  }
  busy_ = false;
  lbOutcome->setText(QStringLiteral("Not stored: kept the other program's settings."));
  UpdateEnabled();
}

void TfmKrvTMXCPanel::sbtnTestClick() {
  if (fmKrvTest_ == nullptr) fmKrvTest_ = new TfmKrvTest(Data(), this);
  BeginOperation(QString());
  channel_->Test(EditedValues());
}

void TfmKrvTMXCPanel::sbtnRetryClick() {
  lbOutcome->clear();
  channel_->Retry();
}

void TfmKrvTMXCPanel::OnOperationFinished(SeatOperation operation, bool stored,
                                          const QString& text, const QString& cause) {
  busy_ = false;
  DebugLog(QString());
  const QString shown = cause.isEmpty() ? text : text + QLatin1Char(' ') + cause;
  lbOutcome->setText(shown);
  UpdateEnabled();
  emit outcomeShown(operation, stored, shown);
  // The test block went to the seat: the motors can be tried.
  if (operation == SeatOperation::kTest && stored && channel_->Connected() &&
      fmKrvTest_ != nullptr)
    fmKrvTest_->ShowModal();
}

void TfmKrvTMXCPanel::ApplyControls(const SeatControls& c, bool whole) {
  const SeatControls& was = shown_;
  if (whole || c.audio_on != was.audio_on) {
    if (c.audio_on)
      rbAudioOn->setChecked(true);
    else
      rbUsbOn->setChecked(true);
  }
  if (whole || c.audio_att != was.audio_att) sldAudioATT->setValue(c.audio_att);
  if (whole || c.usb_att != was.usb_att) sldUsbATT->setValue(c.usb_att);
  sldAudioATT->setVisible(c.audio_att_visible);
  sldUsbATT->setVisible(c.usb_att_visible);
  dbcbUSBPotOn->setToolTip(c.usb_pot_hint);
  imgTMXOn->setVisible(c.tmx_on_visible);
  shown_ = c;
  UpdateEnabled();
}

void TfmKrvTMXCPanel::OnPhase(LinkPhase phase) {
  // A fresh read puts the seat's values on every control.
  if (phase == LinkPhase::kReady) ApplyControls(channel_->Controls(), true);
  sbtnRetry->setVisible(phase == LinkPhase::kRetrying);
  switch (phase) {
    case LinkPhase::kRetrying: lbOutcome->setText(kRetryAdvice); break;
    case LinkPhase::kRestarting: lbOutcome->setText(QStringLiteral("The seat is restarting ..."));
      break;
    default:
      // The outcome of the last operation stays until the next one; the
      // advice goes with the read error.
      if (lbOutcome->text() == kRetryAdvice) lbOutcome->clear();
      break;
  }
  UpdateEnabled();
}

bool TfmKrvTMXCPanel::SeatReady() const {
  return channel_->Phase() == LinkPhase::kReady && !reading_;
}

void TfmKrvTMXCPanel::UpdateEnabled() {
  // The seat icon shows a seat that is found but not ready (being read,
  // or restarting) faded.
  const bool ready = SeatReady();
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(imgTMXOn->graphicsEffect());
  if (fade == nullptr) {
    fade = new QGraphicsOpacityEffect(imgTMXOn);
    imgTMXOn->setGraphicsEffect(fade);
  }
  fade->setOpacity(ready ? 1.0 : 0.35);
  fade->setEnabled(!ready);
  imgTMXOn->setToolTip(ready ? QStringLiteral("The seat is ready")
                             : QStringLiteral("The seat is not ready"));
  imgTMXOn->setAccessibleDescription(imgTMXOn->toolTip());

  const SeatControls& c = shown_;
  // Values can only be edited on a seat that was read: before that they are
  // stale and the next read would overwrite them.
  const bool editable = ready && !busy_;
  for (QWidget* control : {static_cast<QWidget*>(rbAudioOn), static_cast<QWidget*>(rbUsbOn),
                           static_cast<QWidget*>(dbcbAudioPotOn),
                           static_cast<QWidget*>(sldAudioATT), static_cast<QWidget*>(sldUsbATT),
                           static_cast<QWidget*>(dbcbZornMode)})
    control->setEnabled(editable);
  dbcbUSBPotOn->setEnabled(editable && c.usb_pot_enabled);
  sbtnTMXRestart->setEnabled(!busy_ && c.ButtonEnabled(DeviceButton::kRestart));
  sbtnTMXDefault->setEnabled(!busy_ && c.ButtonEnabled(DeviceButton::kDefault));
  sbtnTMXSaveToEPROM->setEnabled(editable && c.ButtonEnabled(DeviceButton::kSaveToEPROM));
  sbtnTest->setEnabled(editable && c.ButtonEnabled(DeviceButton::kTest));
  sbtnRetry->setEnabled(!busy_);
}

void TfmKrvTMXCPanel::SpeedButton2Click() { close(); }

void TfmKrvTMXCPanel::Image1MouseMove(QPoint position) {
  const int x = position.x();
  const int y = position.y();
  const bool outside = x < kLogoPlace.left() || x > kLogoPlace.left() + kLogoPlace.width() ||
                       y < kLogoPlace.top() || y > kLogoPlace.top() + kLogoPlace.height();
  if (outside) {
    if (imgKorvaneLogo->isVisible()) imgKorvaneLogo->hide();
  } else if (!imgKorvaneLogo->isVisible()) {
    imgKorvaneLogo->show();
  }
  ShowAnimatedBanner();
  Label3->setText(QString::number(x));
  Label4->setText(QString::number(y));
}

void TfmKrvTMXCPanel::imgKorvaneLogoMouseDown(Qt::MouseButton button,
                                              Qt::KeyboardModifiers modifiers, bool double_click) {
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (button == Qt::LeftButton && !double_click &&
      held == (Qt::ShiftModifier | Qt::ControlModifier))
    ShowAltMode(true);
}

// The pointer on the window wakes the banner as well (it rests after a few
// loops).
void TfmKrvTMXCPanel::ShowAnimatedBanner() {
  if (!JvGIFAqrd->isVisible()) {
    JvGIFAqrd->show();
    imgRevur->hide();
  } else if (!JvGIFAqrd->Animating()) {
    JvGIFAqrd->Wake();
  }
}

void TfmKrvTMXCPanel::JvTransparentButton1MouseMove() {
  if (JvGIFAqrd->isVisible()) {
    JvGIFAqrd->hide();
    imgRevur->show();
  }
}

void TfmKrvTMXCPanel::JvTransparentButton1Click() {
  if (promo_en_ == nullptr) promo_en_ = new TfmQrd_TMX_PromoMainEn(this);
  ShowAnimatedBanner();
  promo_en_->ShowModal();
}

void TfmKrvTMXCPanel::Button1Click() {
  auto_running_ = false;
  if (auto_wait_ != nullptr) auto_wait_->quit();
}

void TfmKrvTMXCPanel::Button2Click() {
  if (auto_running_) return;  // the loop already runs (a second Auto click inside it)
  bool ok = false;
  const int pause = Edit1->text().trimmed().toInt(&ok);
  if (!ok || pause < 0) {
    ReportError(QStringLiteral("'%1' is not a valid integer value").arg(Edit1->text()));
    return;
  }
  auto_running_ = true;
  emit autoRunningChanged(true);
  int count = 0;
  QPointer<TfmKrvTMXCPanel> alive(this);
  // Each turn waits in an event loop of its own for what it needs: the
  // restart's end, the pause, or a seat that is read and not changing.
  // STOP, the window closing and every report of the channel end the wait.
  QEventLoop wait;
  auto_wait_ = &wait;
  const auto wake = [&wait] { wait.quit(); };
  const QMetaObject::Connection woken[] = {
      connect(channel_.get(), &SeatChannel::phaseChanged, &wait, wake),
      connect(channel_.get(), &SeatChannel::operationFinished, &wait, wake),
      connect(channel_.get(), &SeatChannel::seatControlsChanged, &wait, wake)};
  QTimer pause_timer;
  pause_timer.setSingleShot(true);
  connect(&pause_timer, &QTimer::timeout, &wait, wake);
  while (alive && auto_running_) {
    if (channel_->SeatLinked() && channel_->Phase() == LinkPhase::kReady &&
        !channel_->HidDevChangeFlg() && !busy_) {
      ++count;
      DebugLog(QStringLiteral("#:%1\tHidDevChangeFlg=False").arg(count));
      sbtnTMXRestartClick();
      while (alive && auto_running_ && busy_) wait.exec();
      if (!alive || !auto_running_) break;
      pause_timer.start(pause);
      while (alive && auto_running_ && pause_timer.isActive()) wait.exec();
      continue;
    }
    wait.exec();
  }
  if (alive) {
    auto_wait_ = nullptr;
    for (const auto& c : woken) disconnect(c);
    emit autoRunningChanged(false);
  }
}

void TfmKrvTMXCPanel::Button3Click() {
  channel_->ReadNow();
  DebugLog(QString());
}

void TfmKrvTMXCPanel::Button4Click() {
  if (promo_ru_ == nullptr) promo_ru_ = new TfmQrd_TMX_PromoMain(this);
  promo_ru_->ShowModal();
}

void TfmKrvTMXCPanel::SetStatus(const QString& text) {
  lbTMXStatus->setText(text);
  // A read under way ("Reading ...", "Try to read #N..."): not ready until
  // it ends (its result sets the status again).
  const bool reading = text.startsWith(QStringLiteral("Reading")) ||
                       text.startsWith(QStringLiteral("Try to read #"));
  if (reading != reading_) {
    reading_ = reading;
    UpdateEnabled();
  }
  emit statusShown(text);
}

void TfmKrvTMXCPanel::DebugLog(const QString& line) {
  if (show_debug_) mmDebug->appendPlainText(line);
}

void TfmKrvTMXCPanel::CloseTestWindow() {
  if (fmKrvTest_ != nullptr && fmKrvTest_->isVisible()) fmKrvTest_->close();
}

void TfmKrvTMXCPanel::ReportError(const QString& text) {
  // Shown without blocking the handler that failed: the program goes on.
  auto* box = new QMessageBox(QMessageBox::Critical, BaseCaption(), text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("ErrorReport"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace tremmox::panel
