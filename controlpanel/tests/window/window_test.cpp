// The control panel's window against a real simulator process: the caption,
// the link states on screen, Apply with its confirmation, Restart, the
// manual-control boxes, the motor test window, the hidden gesture, the Auto
// loop of the debug area, the promo addresses and the close. Runs on the
// offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include "controlpanel/core/main_data.h"
#include "controlpanel/tests/window/panel_environment.h"
#include "controlpanel/window/bound_check_box.h"
#include "controlpanel/window/krv_test.h"
#include "controlpanel/window/krv_tmx_cpanel.h"
#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/promo_address.h"
#include "controlpanel/window/promo_windows.h"
#include "controlpanel/window/svg_picture.h"
#include "controlpanel/window/version_resource.h"

using namespace tremmox::panel;
using tremmox::panel::testing::PanelEnvironment;

namespace {

constexpr int kLinkTimeoutMs = 5000;
const QString kConnected0223 = QStringLiteral("Firmware ver: 02.23. SDK ver: 0.25");
const QString kConnected0222 = QStringLiteral("Firmware ver: 02.22. SDK ver: 0.25");

// Receives the addresses that Qt's desktop services would open in a browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Answers the next "Apply the changes?" box with `answer` once it shows.
void AnswerApplyBox(QMessageBox::StandardButton answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible() || box->objectName() != "ApplyConfirm") continue;
      QCOMPARE(box->text(), QStringLiteral("Apply the changes?"));
      box->button(answer)->click();
      poll->deleteLater();
      return;
    }
  });
  poll->start();
}

QMessageBox* VisibleErrorReport() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->isVisible() && box->objectName() == "ErrorReport") return box;
  }
  return nullptr;
}

// Types `text` into a line edit as key presses carrying their characters.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

int CountLines(const QStringList& lines, const QString& call) {
  int n = 0;
  for (const QString& line : lines)
    if (line.endsWith(QLatin1Char(' ') + call) || line.endsWith(QLatin1Char('\t') + call)) ++n;
  return n;
}

std::array<uint8_t, 6> Zones(const tremmox::seatsim::FrameRecord& f) {
  return {f.Zone(1), f.Zone(2), f.Zone(3), f.Zone(4), f.Zone(5), f.Zone(6)};
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  PanelEnvironment env_;
  std::unique_ptr<TdmKrvMainData> data_;
  std::unique_ptr<TfmKrvTMXCPanel> window_;
  QStringList statuses_;

  TfmKrvTMXCPanel* Open(bool debug = false) {
    data_ = std::make_unique<TdmKrvMainData>();
    window_ = std::make_unique<TfmKrvTMXCPanel>(*data_, debug);
    statuses_.clear();
    connect(window_.get(), &TfmKrvTMXCPanel::statusShown, this,
            [this](const QString& s) { statuses_ << s; });
    window_->show();
    return window_.get();
  }

  // Opens the window with seat0 plugged and waits until it is connected.
  TfmKrvTMXCPanel* OpenConnected(bool debug = false) {
    if (!env_.Plug("seat0")) return nullptr;
    TfmKrvTMXCPanel* w = Open(debug);
    if (!QTest::qWaitFor([&] { return w->lbTMXStatus->text() == kConnected0223; }, kLinkTimeoutMs))
      return nullptr;
    return w;
  }

  QString Status() const { return window_->lbTMXStatus->text(); }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(env_.Start(&error), qPrintable(error));
  }

  void cleanup() {
    window_.reset();
    data_.reset();
    env_.Reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) != nullptr) w->close();
  }

  void captionCarriesTheCompiledVersion_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("translation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("caption");
    const QString plain = QStringLiteral("Cushara control panel");
    const QString full = QStringLiteral("Cushara control panel. Ver: 1.3.1.1");
    QTest::newRow("record") << true << true << "041904E3" << "1.3.1.1" << full;
    QTest::newRow("no record") << false << true << "041904E3" << "1.3.1.1" << plain;
    QTest::newRow("no translation") << true << false << "041904E3" << "1.3.1.1" << plain;
    QTest::newRow("table of another language") << true << true << "040904B0" << "1.3.1.1" << plain;
    QTest::newRow("empty file version") << true << true << "041904E3" << "" << plain;
  }
  void captionCarriesTheCompiledVersion() {
    QFETCH(bool, present);
    QFETCH(bool, translation);
    QFETCH(QString, table);
    QFETCH(QString, version);
    QFETCH(QString, caption);
    VersionResource record;
    if (translation) record.translations.push_back({0x0419, 0x04E3});
    record.tables.push_back({table, {{QStringLiteral("FileVersion"), version}}});
    QCOMPARE(CaptionWithVersion(TfmKrvTMXCPanel::BaseCaption(), present ? &record : nullptr),
             caption);
  }

  void windowIsCutUnlessDebug_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<int>("width");
    QTest::newRow("normal") << false << 436;
    QTest::newRow("--debug") << true << 1147;
  }
  void windowIsCutUnlessDebug() {
    QFETCH(bool, debug);
    QFETCH(int, width);
    TfmKrvTMXCPanel* w = Open(debug);
    QCOMPARE(w->windowTitle(), QStringLiteral("Cushara control panel. Ver: 1.3.1.1"));
    QCOMPARE(w->size(), QSize(width, 360));
    QCOMPARE(w->rect().contains(w->mmDebug->geometry()), debug);
    QCOMPARE(w->lbTMXStatus->text(), QStringLiteral("Disconnected"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    // The debug memo keeps lines only in debug mode.
    QCOMPARE(w->mmDebug->toPlainText().contains(QStringLiteral("Device change BEG")), debug);
    QVERIFY(!w->imgTMXOn->isVisible());
    QVERIFY(!w->sbtnTMXSaveToEPROM->isEnabled());
    QVERIFY(w->imgKorvaneLogoBottom->isVisible());
    QVERIFY(!w->lbZornMode->isVisible());
  }

  void pluggingReadsTheSeatAndShowsVersions_data() {
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("connected");
    QTest::newRow("long layout") << "seat0" << kConnected0223;
    QTest::newRow("short layout") << "seat1" << kConnected0222;
  }
  void pluggingReadsTheSeatAndShowsVersions() {
    QFETCH(QString, seat);
    QFETCH(QString, connected);
    TfmKrvTMXCPanel* w = Open();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QVERIFY(env_.Plug(seat.toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), connected, kLinkTimeoutMs);
    QVERIFY(statuses_.contains(QStringLiteral("Reading ...")));
    QCOMPARE(statuses_.indexOf(QStringLiteral("Reading ...")) < statuses_.indexOf(connected), true);
    QVERIFY(w->imgTMXOn->isVisible());
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(w->sbtnTMXRestart),
                               static_cast<QAbstractButton*>(w->sbtnTMXDefault),
                               static_cast<QAbstractButton*>(w->sbtnTMXSaveToEPROM),
                               static_cast<QAbstractButton*>(w->sbtnTest)})
      QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));

    QVERIFY(env_.Unplug(seat.toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QVERIFY(!w->imgTMXOn->isVisible());
    QVERIFY(!w->sbtnTest->isEnabled());
  }

  void applyWritesOnlyWhenConfirmed_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
  }
  void applyWritesOnlyWhenConfirmed() {
    QFETCH(bool, yes);
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    const auto before = env_.State("seat0");
    QCOMPARE(before.block.size(), size_t{24});
    const int att = before.block[4] == 77 ? 78 : 77;
    const int att_ffb = before.block[3] == 66 ? 67 : 66;
    w->sldAudioATT->setValue(att);
    w->sldUsbATT->setValue(att_ffb);
    w->rbUsbOn->setChecked(true);

    AnswerApplyBox(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);

    if (!yes) {
      QTest::qWait(200);
      const auto after = env_.State("seat0");
      QCOMPARE(after.block, before.block);
      QCOMPARE(after.counters.blocks_saved, before.counters.blocks_saved);
      QCOMPARE(after.feature_log, before.feature_log);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(env_.State("seat0").counters.blocks_saved,
                              before.counters.blocks_saved + 1, kLinkTimeoutMs);
    const auto after = env_.State("seat0");
    QCOMPARE(int{after.block[4]}, att);      // ATT
    QCOMPARE(int{after.block[3]}, att_ffb);  // ATT_FFB
    QCOMPARE(after.block[2] & 0x01, 0);      // USB mode: Status_0 clear
    // The seat keeps it across a re-plug: the panel reads it back.
    QVERIFY(env_.Unplug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    w->sldAudioATT->setValue(0);
    QVERIFY(env_.Plug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs);
    QCOMPARE(w->sldAudioATT->value(), att);
    QCOMPARE(w->sldUsbATT->value(), att_ffb);
    QVERIFY(w->rbUsbOn->isChecked());
  }

  void controlsWithoutApplyLeaveTheSeatAlone() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    const auto before = env_.State("seat0");
    const int shown = w->sldAudioATT->value();
    QCOMPARE(shown, int{before.block[4]});
    w->sldAudioATT->setValue((shown + 100) % 256);
    w->rbAudioOn->setChecked(!w->rbAudioOn->isChecked());
    w->rbUsbOn->setChecked(!w->rbAudioOn->isChecked());
    QTest::qWait(200);
    const auto after = env_.State("seat0");
    QCOMPARE(after.block, before.block);
    QCOMPARE(after.feature_log, before.feature_log);
    // The next read after a device change puts the seat's values back.
    QVERIFY(env_.Unplug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QVERIFY(env_.Plug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs);
    QCOMPARE(w->sldAudioATT->value(), shown);
  }

  void restartRelinksTheSeat() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    const std::string plug = env_.sim().PlugId("seat0");
    const auto restarts = env_.State("seat0").counters.restarts;
    statuses_.clear();
    QTest::mouseClick(w->sbtnTMXRestart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(env_.State("seat0").counters.restarts, restarts + 1, kLinkTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(statuses_.contains(kConnected0223), kLinkTimeoutMs);
    QVERIFY(statuses_.indexOf(QStringLiteral("Disconnected.")) >= 0);
    QVERIFY(statuses_.indexOf(QStringLiteral("Disconnected.")) <
            statuses_.indexOf(QStringLiteral("Reading ...")));
    QVERIFY(env_.sim().PlugId("seat0") != plug);
    QVERIFY(!w->Link().HidDevChangeFlg());
  }

  void manualControlBoxesHideTheirSliders() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    // Start from both boxes clear on the seat.
    if (w->dbcbAudioPotOn->isChecked()) QTest::mouseClick(w->dbcbAudioPotOn, Qt::LeftButton);
    if (w->dbcbUSBPotOn->isChecked()) QTest::mouseClick(w->dbcbUSBPotOn, Qt::LeftButton);
    QVERIFY(w->sldAudioATT->isVisible());
    QVERIFY(w->sldUsbATT->isVisible());

    QTest::mouseClick(w->dbcbAudioPotOn, Qt::LeftButton);
    QVERIFY(w->dbcbAudioPotOn->isChecked());
    QVERIFY(!w->sldAudioATT->isVisible());
    QCOMPARE(data_->cdsTMXParams.Field(QStringLiteral("Status_1")), std::optional<int>(1));
    QTest::mouseClick(w->dbcbUSBPotOn, Qt::LeftButton);
    QVERIFY(!w->sldUsbATT->isVisible());
    QCOMPARE(w->dbcbUSBPotOn->toolTip(),
             QStringLiteral("Adjustment of the vibration on the remote control"));

    // A seat with the short layout has no USB channel.
    QVERIFY(env_.Unplug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QVERIFY(env_.Plug("seat1"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0222, kLinkTimeoutMs);
    QVERIFY(!w->dbcbUSBPotOn->isEnabled());
    QVERIFY(!w->sldUsbATT->isVisible());
    QCOMPARE(w->dbcbUSBPotOn->toolTip(), QStringLiteral("Not available"));
    // The sound slider follows the seat's Status_1 after a read.
    QCOMPARE(w->sldAudioATT->isVisible(), !w->dbcbAudioPotOn->isChecked());

    // Back on a seat with the long layout, the box and its slider return.
    QVERIFY(env_.Unplug("seat1"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QVERIFY(env_.Plug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs);
    QVERIFY(w->dbcbUSBPotOn->isEnabled());
    QCOMPARE(w->sldUsbATT->isVisible(), !w->dbcbUSBPotOn->isChecked());
  }

  void testWindowRunsOneMotorAtATime() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    const auto tested = env_.State("seat0").counters.blocks_tested;
    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    TfmKrvTest* t = w->TestWindow();
    QVERIFY(t != nullptr);
    QTRY_VERIFY(t->isVisible());
    QCOMPARE(t->windowTitle(), QStringLiteral("Test"));
    QCOMPARE(t->size(), QSize(426, 360));
    // The test variant of the block went first: sound mode and USB manual
    // control cleared, USB attenuation 0x88.
    const auto state = env_.State("seat0");
    QCOMPARE(state.counters.blocks_tested, tested + 1);
    QCOMPARE(state.test_block.size(), size_t{24});
    QCOMPARE(state.test_block[2] & 0x05, 0);
    QCOMPARE(int{state.test_block[3]}, 0x88);

    // Opening starts no motor.
    QTest::qWait(150);
    for (const auto& f : env_.Frames("seat0"))
      QCOMPARE(Zones(f), (std::array<uint8_t, 6>{}));
    for (int n = 1; n <= 6; ++n) QVERIFY(!t->imgM[n]->isVisible());

    struct Step {
      QAbstractButton* button;
      int motor;  // 0: all off
    };
    const Step steps[] = {{t->SpeedButton3, 3}, {t->SpeedButton1, 5}, {t->SpeedButton7, 0}};
    for (const Step& step : steps) {
      const uint64_t from = env_.LastFrameSeq("seat0");
      QTest::mouseClick(step.button, Qt::LeftButton);
      std::array<uint8_t, 6> expected{};
      if (step.motor != 0) expected[step.motor - 1] = 255;
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            const auto frames = env_.Frames("seat0");
            return !frames.empty() && frames.back().seq > from && Zones(frames.back()) == expected;
          }(),
          2000);
      for (int n = 1; n <= 6; ++n)
        QCOMPARE(t->findChild<QWidget*>(QStringLiteral("imgM%1").arg(n))->isVisible(),
                 n == step.motor);
    }
    QTest::mouseClick(t->sbtnTest, Qt::LeftButton);
    QVERIFY(!t->isVisible());
  }

  void reopeningTheTestWindowMakesFreshEffects() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    TfmKrvTest* t = w->TestWindow();
    QTRY_VERIFY(t != nullptr && t->isVisible());
    QVERIFY(t->Ready());
    QList<uint32_t> first;
    for (int n = 1; n <= 6; ++n) first << t->EffectId(n);
    QVERIFY(!first.contains(0u));

    const qint64 log_mark = env_.LogSize();
    t->close();
    QCOMPARE(CountLines(env_.LogLines(log_mark), QStringLiteral("tmDeleteEffect")), 6);

    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    QTRY_VERIFY(t->isVisible());
    QCOMPARE(w->TestWindow(), t);  // kept, not made anew
    QVERIFY(t->Ready());
    for (int n = 1; n <= 6; ++n) {
      QVERIFY(t->EffectId(n) != 0);
      QVERIFY(!first.contains(t->EffectId(n)));
    }
    t->close();
  }

  void unplugClosesTheTestWindowBeforeTheLibrary() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    TfmKrvTest* t = w->TestWindow();
    QTRY_VERIFY(t != nullptr && t->isVisible());
    QTest::mouseClick(t->SpeedButton3, Qt::LeftButton);
    QVERIFY(t->imgM[3]->isVisible());

    const qint64 log_mark = env_.LogSize();
    QVERIFY(env_.Unplug("seat0"));
    QTRY_VERIFY_WITH_TIMEOUT(!t->isVisible(), kLinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    const QStringList lines = env_.LogLines(log_mark);
    int last_delete = -1;
    int first_close = -1;
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].endsWith(QStringLiteral("tmDeleteEffect"))) last_delete = i;
      if (first_close < 0 && lines[i].endsWith(QStringLiteral("tmClose"))) first_close = i;
    }
    QCOMPARE(CountLines(lines, QStringLiteral("tmDeleteEffect")), 6);
    QVERIFY(first_close >= 0);
    QVERIFY2(last_delete < first_close, qPrintable(lines.join(QLatin1Char('\n'))));
  }

  void logoGestureRevealsAlternativeMode_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("revealed");
    const int ctrl_shift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Shift+left") << int(Qt::LeftButton) << ctrl_shift << true;
    QTest::newRow("Ctrl+Alt+Shift+left")
        << int(Qt::LeftButton) << int(ctrl_shift | Qt::AltModifier) << false;
    QTest::newRow("Shift+left") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Shift+right") << int(Qt::RightButton) << ctrl_shift << false;
  }
  void logoGestureRevealsAlternativeMode() {
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, revealed);
    TfmKrvTMXCPanel* w = Open();
    QVERIFY(!w->imgKorvaneLogo->isVisible());
    // The logo shows while the pointer is over its place (edges included).
    QMouseEvent onto(QEvent::MouseMove, QPointF(274, 11), QPointF(274, 11), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Image1, &onto);
    QVERIFY(w->imgKorvaneLogo->isVisible());
    QTest::mouseClick(w->imgKorvaneLogo, Qt::MouseButton(button),
                      Qt::KeyboardModifiers(modifiers), QPoint(40, 20));
    QCOMPARE(w->lbZornMode->isVisible(), revealed);
    QCOMPARE(w->dbcbZornMode->isVisible(), revealed);
    QCOMPARE(w->imgKorvaneLogoBottom->isVisible(), !revealed);
    QMouseEvent away(QEvent::MouseMove, QPointF(100, 200), QPointF(100, 200), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Image1, &away);
    QVERIFY(!w->imgKorvaneLogo->isVisible());
    QCOMPARE(w->lbZornMode->isVisible(), revealed);  // once shown, it stays
  }

  void bannerShowsStillPictureUnderThePointer() {
    TfmKrvTMXCPanel* w = Open();
    QVERIFY(w->JvGIFAqrd->isVisible());
    QVERIFY(w->JvGIFAqrd->animated());
    QMouseEvent on(QEvent::MouseMove, QPointF(80, 30), QPointF(80, 30), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->JvTransparentButton1, &on);
    QVERIFY(!w->JvGIFAqrd->isVisible());
    QVERIFY(w->imgRevur->isVisible());
    QMouseEvent off(QEvent::MouseMove, QPointF(60, 150), QPointF(60, 150), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Image1, &off);
    QVERIFY(w->JvGIFAqrd->isVisible());
    QVERIFY(!w->imgRevur->isVisible());
  }

  void autoLoopRestartsTheSeatUntilStop() {
    TfmKrvTMXCPanel* w = OpenConnected(true);
    QVERIFY(w != nullptr);
    const auto restarts = env_.State("seat0").counters.restarts;
    const QString third = QStringLiteral("#:3\tHidDevChangeFlg=False");
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [&] {
      // STOP once the third restart went out, or give up after 20 s.
      if (w->mmDebug->toPlainText().contains(third) || clock.elapsed() > 20000)
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    });
    watch.start();
    QTest::mouseClick(w->Button2, Qt::LeftButton);  // returns once STOP was pressed
    watch.stop();
    QVERIFY(!w->AutoRunning());
    const QStringList lines = w->mmDebug->toPlainText().split(QLatin1Char('\n'));
    QStringList counted;
    for (const QString& line : lines)
      if (line.startsWith(QStringLiteral("#:"))) counted << line;
    QVERIFY2(counted.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
    for (int i = 0; i < counted.size(); ++i)
      QCOMPARE(counted[i], QStringLiteral("#:%1\tHidDevChangeFlg=False").arg(i + 1));
    QVERIFY(env_.State("seat0").counters.restarts >= restarts + 3);
  }

  void autoLoopRefusesAPauseThatIsNoNumber() {
    TfmKrvTMXCPanel* w = OpenConnected(true);
    QVERIFY(w != nullptr);
    const auto restarts = env_.State("seat0").counters.restarts;
    w->Edit1->setText(QStringLiteral("4x0"));
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QVERIFY(!w->AutoRunning());
    QMessageBox* box = VisibleErrorReport();
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), QStringLiteral("'4x0' is not a valid integer value"));
    box->close();
    QTest::qWait(200);
    QCOMPARE(env_.State("seat0").counters.restarts, restarts);
    QVERIFY(!w->mmDebug->toPlainText().contains(QStringLiteral("#:")));
  }

  void promoWindowsOpenTheRegistrationAddress_data() {
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    const QString base =
        QStringLiteral("https://ashenfrontier.example/registration/korvane?invite=");
    QTest::newRow("English") << false << "" << base;
    QTest::newRow("Russian, empty") << true << "" << base;
    QTest::newRow("Russian, latin code") << true << "ab12cd" << base + "AB12CD";
    QTest::newRow("Russian, cyrillic code") << true << "код7" << base + "%D0%9A%D0%9E%D0%947";
    QTest::newRow("Russian, hostile code")
        << true << "x@evil.example/?a=1&b#f" << base + "X%40EVIL.EXAMPLE%2F%3FA%3D1%26B%23F";
  }
  void promoWindowsOpenTheRegistrationAddress() {
    QFETCH(bool, russian);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    TfmKrvTMXCPanel* w = Open();
    PromoWindow* promo = nullptr;
    if (russian) {
      QTest::mouseClick(w->Button4, Qt::LeftButton);
      auto* ru = w->PromoRu();
      QVERIFY(ru != nullptr);
      TypeText(ru->Edit1, typed);
      QCOMPARE(ru->Edit1->text(), typed.toUpper());
      QVERIFY(!ru->lbPromoKey->isVisible());
      promo = ru;
    } else {
      QTest::mouseClick(w->JvTransparentButton1, Qt::LeftButton);
      promo = w->PromoEn();
      QVERIFY(promo != nullptr);
    }
    QVERIFY(promo->isVisible());
    QCOMPARE(promo->size(), QSize(640, 480));
    QTest::mouseClick(promo->sbtnGetBonus, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.front();
    QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
    QCOMPARE(url.host(), QStringLiteral("ashenfrontier.example"));
    QCOMPARE(url.path(), QStringLiteral("/registration/korvane"));
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded),
             typed.toUpper());
    QVERIFY(!promo->isVisible());
  }

  void closingTheWindowClosesTheLibraryOnce() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QVERIFY(data_->ApiIntf != nullptr);
    const qint64 log_mark = env_.LogSize();
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);  // Close
    QVERIFY(!w->isVisible());
    window_.reset();  // FormDestroy
    QCOMPARE(CountLines(env_.LogLines(log_mark), QStringLiteral("tmClose")), 1);
  }
};

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
