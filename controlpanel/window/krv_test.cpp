/*
 * Builds the motor test dialog from SVG pictures and picture buttons and drives the motors through
 * the ITremmox object in the shared data. The constructor places the seat picture, six hidden
 * rings and the buttons, each of which calls SelectMotor. A show that the program makes runs
 * FormShow, which creates one effect per motor and stops them all. SelectMotor then starts one
 * effect and stops the rest, and closing runs FormClose to delete the effects.
 */
#include "controlpanel/window/krv_test.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>

#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/svg_picture.h"
#include "tremmox/itremmox.h"

namespace tremmox::panel {

namespace {

// Duration argument of every test vibration; the header calls these vibrations endless.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

struct MotorPlace {
  int left;
  int top;
};
// Indicator places of motors 1 to 6 on the seat picture.
constexpr std::array<MotorPlace, 7> kIndicators{
    {{0, 0}, {169, 266}, {86, 289}, {109, 197}, {65, 207}, {115, 122}, {44, 131}}};

// x positions of the two motor-button columns; motor_button puts odd motors in the right one.
constexpr int kLeftColumn = 267;
constexpr int kRightColumn = 332;

// Where motor n sits, for the button's name and tooltip.
QString MotorName(int motor) {
  // Rows come from (motor - 1) / 2 and sides from parity: motor 4 gives 'Motor 4: lower back,
  // left' and motor 5 'Motor 5: upper back, right'. Only motors 1 to 6 index kRows.
  static const char* const kRows[] = {"seat cushion", "lower back", "upper back"};
  return QStringLiteral("Motor %1: %2, %3")
      .arg(motor)
      .arg(QString::fromLatin1(kRows[(motor - 1) / 2]))
      .arg(motor % 2 == 1 ? QStringLiteral("right") : QStringLiteral("left"));
}

}  // namespace

TfmKrvTest::TfmKrvTest(TdmKrvMainData& data, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), data_(data) {
  setObjectName(QStringLiteral("fmKrvTest"));
  setWindowTitle(QStringLiteral("Test"));
  setFixedSize(426, 360);
  setWindowModality(Qt::ApplicationModal);

  Image1 = new SvgPicture(QStringLiteral(":/artwork/test_seat.svg"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 426, 360);
  for (int n = 1; n <= 6; ++n) {
    imgM[n] = new SvgPicture(QStringLiteral(":/artwork/motor_ring.svg"), this);
    imgM[n]->setObjectName(QStringLiteral("imgM%1").arg(n));
    imgM[n]->setGeometry(kIndicators[n].left, kIndicators[n].top, 42, 42);
    // The rings ignore the mouse so clicks pass to what lies beneath, and they stay hidden until
    // SelectMotor shows one.
    imgM[n]->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgM[n]->hide();
  }

  // The buttons sit as the motors do for the seat's owner: odd motors in
  // the right column, as on the picture's right, even ones in the left.
  auto motor_button = [this](const char* name, int motor, int top) {
    auto* b = new PictureButton(PictureButton::Face::kSmall, QString::number(motor), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(motor % 2 == 1 ? kRightColumn : kLeftColumn, top, 52, 32);
    b->setAccessibleName(MotorName(motor));
    b->setToolTip(MotorName(motor));
    connect(b, &QAbstractButton::clicked, this, [this, motor] { SelectMotor(motor); });
    return b;
  };
  // Pairs run top to bottom: 6 and 5 at y 94, 4 and 3 at 132, 2 and 1 at 168, each pair split
  // across the two columns.
  SpeedButton2 = motor_button("SpeedButton2", 6, 94);
  SpeedButton1 = motor_button("SpeedButton1", 5, 94);
  SpeedButton4 = motor_button("SpeedButton4", 4, 132);
  SpeedButton3 = motor_button("SpeedButton3", 3, 132);
  SpeedButton6 = motor_button("SpeedButton6", 2, 168);
  SpeedButton5 = motor_button("SpeedButton5", 1, 168);

  SpeedButton7 = new PictureButton(PictureButton::Face::kWide, QStringLiteral("Turn Off"), this);
  SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
  SpeedButton7->setGeometry(267, 212, 115, 32);
  connect(SpeedButton7, &QAbstractButton::clicked, this, [this] { SelectMotor(0); });

  sbtnTest = new PictureButton(PictureButton::Face::kWide, QStringLiteral("Close"), this);
  sbtnTest->setObjectName(QStringLiteral("sbtnTest"));
  sbtnTest->setGeometry(267, 269, 115, 32);
  connect(sbtnTest, &QAbstractButton::clicked, this, &QWidget::close);

  lbSides = new QLabel(QStringLiteral("Left and right as you sit in the seat."), this);
  lbSides->setObjectName(QStringLiteral("lbSides"));
  lbSides->setGeometry(258, 318, 160, 34);
  lbSides->setWordWrap(true);
  lbSides->setStyleSheet(QStringLiteral(
      "color: #c9ced6; background: transparent; font-family: 'DejaVu Sans'; font-size: 10px;"));
}

void TfmKrvTest::keyPressEvent(QKeyEvent* event) {
  // Only Escape without modifiers closes; every other key goes to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfmKrvTest::ShowModal() {
  if (QWidget* owner = parentWidget())
    move(owner->geometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

void TfmKrvTest::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, which the window system sends, skip FormShow, so effects are created only
  // when the program itself shows the window.
  if (!event->spontaneous()) FormShow();
}

void TfmKrvTest::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TfmKrvTest::FormShow() {
  EffectsReady = true;
  EffectIds.fill(0);
  ITremmox* api = data_.ApiIntf;
  for (int n = 1; n <= 6; ++n) {
    // Stops at the first missing api or failed create and leaves EffectsReady false, so FormClose
    // then deletes no effect.
    if (api == nullptr || FAILED(api->tmCreateEffect(&EffectIds[n]))) {
      EffectsReady = false;
      break;
    }
    uint32_t vibration = 0;
    api->tmSetSimpleVibration(EffectIds[n], kMotorZones[n], 0, kInfinite, 255, &vibration);
  }
  // Starts with every motor stopped and every ring hidden, whether or not creation succeeded.
  SelectMotor(0);
}

void TfmKrvTest::SelectMotor(int n) {
  ITremmox* api = data_.ApiIntf;
  for (int i = 1; i <= 6; ++i) {
    // Rings are found by the object names set in the constructor; a missing one is skipped and its
    // motor is left untouched.
    auto* indicator = findChild<QWidget*>(QStringLiteral("imgM%1").arg(i));
    if (indicator == nullptr) continue;
    if (i == n) {
      indicator->show();
      if (api != nullptr) api->tmStartEffect(EffectIds[i], 1);
    } else {
      indicator->hide();
      if (api != nullptr) api->tmStopEffect(EffectIds[i]);
    }
  }
}

void TfmKrvTest::FormClose() {
  ITremmox* api = data_.ApiIntf;
  if (api != nullptr && EffectsReady) {
    // Deletion happens only after a showing that created all six effects.
    for (int n = 1; n <= 6; ++n) api->tmDeleteEffect(EffectIds[n]);
  }
  EffectsReady = false;
}

}  // namespace tremmox::panel
