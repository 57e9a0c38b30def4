// The control panel's window against a real simulator process: the caption,
// the link states on screen, Apply with its confirmation, Restart, the
// manual-control boxes, the motor test window, the hidden gesture, the Auto
// loop of the debug area, the promo addresses and the close. Runs on the
// offscreen platform.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "controlpanel/core/main_data.h"
#include "controlpanel/tests/common/event_loop_gap.h"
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

// Upper bound for each wait on a link change (plug, unplug, read, relink); waits that cover
// several retries double it or use their own longer limits.
constexpr int kLinkTimeoutMs = 5000;
// The status line seen once seat0, which the environment starts with version 0x0223, has been
// read; the next constant is the same for seat1 and its version 0x0222.
const QString kConnected0223 = QStringLiteral("Firmware ver: 02.23. SDK ver: 0.25");
const QString kConnected0222 = QStringLiteral("Firmware ver: 02.22. SDK ver: 0.25");

// Receives the addresses that Qt's desktop services would open in a browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Every address handed to open, in arrival order; the promo tests expect exactly one per click.
  QList<QUrl> urls;
 public slots:
  // Named by string in setUrlHandler, so the slot's name and signature must stay as they are for
  // QDesktopServices to find it.
  void open(const QUrl& url) { urls << url; }
};

// Answers the next question box named `name` with `answer` once it shows;
// its text goes to `*asked` when given.
void AnswerBox(const QString& name, QMessageBox::StandardButton answer,
               QString* asked = nullptr) {
  // The timer lives until it has answered one box, then deletes itself through deleteLater; each
  // call answers one box.
  auto* poll = new QTimer;
  poll->setInterval(20);
  // The timer is also the context object, so the lambda goes with it; polling every 20 ms is
  // needed because the box is modal and opens inside the click that the test makes after this
  // call.
  QObject::connect(poll, &QTimer::timeout, poll, [poll, name, answer, asked] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // Boxes are matched by objectName, not by their text, so the panel's box names are part of
      // what the tests depend on.
      if (box == nullptr || !box->isVisible() || box->objectName() != name) continue;
      // The text is taken before the click, because the click closes the box.
      if (asked != nullptr) *asked = box->text();
      box->button(answer)->click();
      poll->deleteLater();
      return;
    }
  });
  poll->start();
}

// Answers the next "Apply the changes?" box with `answer` once it shows.
void AnswerApplyBox(QMessageBox::StandardButton answer) {
  // Static so that the pointer handed to the timer stays valid after this function returns; it is
  // cleared for each new question.
  static QString asked;
  asked.clear();
  AnswerBox(QStringLiteral("ApplyConfirm"), answer, &asked);
}

// The longest time between two turns of the window thread's event loop
// (seen by a 5 ms timer) while `done` is not yet true, up to `timeout_ms`.
qint64 LongestGapUntil(const std::function<bool()>& done, int timeout_ms, bool* reached) {
  // The gap meter watches from its construction until Longest is asked, so only the wait below is
  // measured.
  const tremmox::panel::test_support::EventLoopGap gap;
  *reached = QTest::qWaitFor(done, timeout_ms);
  return gap.Longest();
}

// Returns the first visible message box named "ErrorReport", or nullptr; a closed box is no longer
// visible and is skipped.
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
    // Key_unknown with the character as text makes the line edit insert it, so characters with no
    // Qt key code, such as Cyrillic letters, arrive as typed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

int CountLines(const QStringList& lines, const QString& call) {
  // A line counts only when the call name follows a space or a tab, so a longer name that merely
  // ends with the same letters is not counted.
  int n = 0;
  for (const QString& line : lines)
    if (line.endsWith(QLatin1Char(' ') + call) || line.endsWith(QLatin1Char('\t') + call)) ++n;
  return n;
}

// Makes `w` the active window, as a click into it would.
bool Activate(QWidget* w) {
  w->activateWindow();
  // False when the window did not become active within QTest's default timeout.
  return QTest::qWaitForWindowActive(w);
}

// The widgets that Tab, then Shift+Tab, lands on in `w`, each way round the
// whole focus chain once.
QList<QWidget*> FocusCycle(QWidget* w) {
  // Each widget is recorded once, in the order it was first reached.
  QList<QWidget*> seen;
  for (Qt::KeyboardModifier way : {Qt::NoModifier, Qt::ShiftModifier}) {
    // The walk is bounded at 60 presses per direction; it relies on the focus chain being shorter
    // than that so that every stop is visited.
    for (int i = 0; i < 60; ++i) {
      // Keys go to the widget that has the focus, so Tab moves on from it; before anything has
      // focus they go to the window itself.
      QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w,
                      way == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, way);
      if (QWidget* f = QApplication::focusWidget(); f != nullptr && !seen.contains(f)) seen << f;
    }
  }
  return seen;
}

// Every accessible object under `root`, by object name.
void CollectAccessible(QAccessibleInterface* root, QHash<QString, QAccessibleInterface*>* out) {
  if (root == nullptr) return;
  // Only named objects are kept; insert overwrites, so a later object with an already seen name
  // replaces the earlier one.
  if (QObject* o = root->object(); o != nullptr && !o->objectName().isEmpty())
    out->insert(o->objectName(), root);
  // Depth first through all children of every level.
  for (int i = 0; i < root->childCount(); ++i) CollectAccessible(root->child(i), out);
}

// The six zone values of a frame, zone 1 first, so a whole frame compares with an expected array
// in one step; the tests take 255 as a running motor and 0 as a stopped one.
std::array<uint8_t, 6> Zones(const tremmox::seatsim::FrameRecord& f) {
  return {f.Zone(1), f.Zone(2), f.Zone(3), f.Zone(4), f.Zone(5), f.Zone(6)};
}

}  // namespace

// QtTest runs initTestCase once, which starts the simulator and registry, then each test function
// followed by cleanup; cleanup destroys the window, unplugs both seats, clears their faults and
// closes leftover boxes, so every test starts with no window, no seat plugged and no fault.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Shared by all tests; the seats keep their stored block across tests, so a test that changes a
  // setting others depend on puts it back.
  PanelEnvironment env_;
  // Owned here so that cleanup, or a test that restarts the panel, can destroy the window at a
  // chosen moment.
  std::unique_ptr<TfmKrvTMXCPanel> window_;
  // Every text the window sent through statusShown since the last Open, in order, so tests can
  // check the sequence and not only the final label.
  QStringList statuses_;

  // The text of each outcomeShown since the last Open; tests count it to know that one operation
  // has finished.
  QStringList outcomes_;

  TfmKrvTMXCPanel* Open(bool debug = false) {
    // Assigning destroys any window made before, so at most one panel exists at a time.
    window_ = std::make_unique<TfmKrvTMXCPanel>(debug);
    statuses_.clear();
    outcomes_.clear();
    // Signals are connected before show so that the statuses of the very first link check are
    // recorded.
    connect(window_.get(), &TfmKrvTMXCPanel::statusShown, this,
            [this](const QString& s) { statuses_ << s; });
    connect(window_.get(), &TfmKrvTMXCPanel::outcomeShown, this,
            [this](SeatOperation, bool, const QString& text) { outcomes_ << text; });
    window_->show();
    return window_.get();
  }

  // Opens the window with seat0 plugged and waits until it is connected.
  TfmKrvTMXCPanel* OpenConnected(bool debug = false) {
    // Plugging first lets the window find the seat as it starts; nullptr when the plug fails or
    // the status does not reach kConnected0223 in time, which callers check with QVERIFY.
    if (!env_.Plug("seat0")) return nullptr;
    TfmKrvTMXCPanel* w = Open(debug);
    if (!QTest::qWaitFor([&] { return w->lbTMXStatus->text() == kConnected0223; }, kLinkTimeoutMs))
      return nullptr;
    return w;
  }

  QString Status() const { return window_->lbTMXStatus->text(); }

  // The controls that change a setting of the seat.
  static QList<QWidget*> EditControls(TfmKrvTMXCPanel* w) {
    // Restart and Default are left out: after a read error they stay enabled while all of these
    // are disabled.
    return {w->rbAudioOn, w->rbUsbOn, w->dbcbAudioPotOn, w->dbcbUSBPotOn, w->sldAudioATT,
            w->sldUsbATT, w->dbcbZornMode, w->sbtnTMXSaveToEPROM, w->sbtnTest};
  }
  // Names of the enabled controls in list order, so comparing with an empty list prints exactly
  // which ones were enabled.
  static QStringList Enabled(const QList<QWidget*>& controls) {
    QStringList names;
    for (QWidget* c : controls)
      if (c->isEnabled()) names << c->objectName();
    return names;
  }
  // The seat icon shows a seat that is not ready faded.
  static bool IconFaded(TfmKrvTMXCPanel* w) {
    // Faded means an effect is installed and enabled; an effect that is present but disabled
    // counts as not faded.
    return w->imgTMXOn->graphicsEffect() != nullptr && w->imgTMXOn->graphicsEffect()->isEnabled();
  }

 private slots:
  void initTestCase() {
    QString error;
    // A failed start fails the whole run with the step's error text.
    QVERIFY2(env_.Start(&error), qPrintable(error));
  }

  void cleanup() {
    // The window goes before the seats are reset, so the unplugs cannot reach a live window.
    window_.reset();
    env_.Reset();
    // A box whose answer never came is closed here so that it cannot be matched in the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) != nullptr) w->close();
  }

  // The version shows only when a record exists, lists the translation {0x0419, 0x04E3}, holds a
  // table named after that translation's two numbers and has a nonempty FileVersion; every other
  // row breaks exactly one of these.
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
    // A null record pointer stands for a program that carries no version record at all.
    QCOMPARE(CaptionWithVersion(TfmKrvTMXCPanel::BaseCaption(), present ? &record : nullptr),
             caption);
  }

  void windowIsCutUnlessDebug_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<int>("width");
    // The debug area lies right of x = 436; the normal window is cut to that width instead of
    // hiding it, which the geometry check below shows.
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
    // Right after construction the label reads "Disconnected" without a period; the period comes
    // only once the first device check has run, which the next line waits for.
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
    // The environment gives seat0 feature reports of 9 bytes and seat1 reports of 8, which these
    // rows call the long and short layouts.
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
    // Both texts are present by now, so the comparison of their positions shows that "Reading ..."
    // came before the connected line.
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
    // Byte 4 of the 24-byte block holds ATT, byte 3 ATT_FFB and byte 2 the status bits, as the
    // checks below read them.
    QCOMPARE(before.block.size(), size_t{24});
    // The new value always differs from the stored one: 77, or 78 when the seat already holds 77;
    // likewise 66 or 67, so a write shows as a change.
    const int att = before.block[4] == 77 ? 78 : 77;
    const int att_ffb = before.block[3] == 66 ? 67 : 66;
    w->sldAudioATT->setValue(att);
    w->sldUsbATT->setValue(att_ffb);
    w->rbUsbOn->setChecked(true);

    AnswerApplyBox(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);

    if (!yes) {
      // After No nothing may reach the seat; 200 ms gives a stray write time to arrive before the
      // state is compared.
      QTest::qWait(200);
      const auto after = env_.State("seat0");
      QCOMPARE(after.block, before.block);
      QCOMPARE(after.counters.blocks_saved, before.counters.blocks_saved);
      // Comparing the feature log proves that no report at all was sent, not only that the block
      // kept its bytes.
      QCOMPARE(after.feature_log, before.feature_log);
      return;
    }
    // blocks_saved rises by one per stored block, so waiting for +1 waits for this Apply's save.
    QTRY_COMPARE_WITH_TIMEOUT(env_.State("seat0").counters.blocks_saved,
                              before.counters.blocks_saved + 1, kLinkTimeoutMs);
    const auto after = env_.State("seat0");
    QCOMPARE(int{after.block[4]}, att);      // ATT
    QCOMPARE(int{after.block[3]}, att_ffb);  // ATT_FFB
    // USB chosen means bit 0 of byte 2 is clear.
    QCOMPARE(after.block[2] & 0x01, 0);      // USB mode: Status_0 clear
    // The seat keeps it across a re-plug: the panel reads it back.
    QVERIFY(env_.Unplug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    // The slider is spoiled on purpose, so the value seen after the re-plug can only come from
    // reading the seat.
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
    // Adding 100 modulo 256 stays within 0 to 255 and always differs from the shown value: 200
    // becomes 44.
    w->sldAudioATT->setValue((shown + 100) % 256);
    w->rbAudioOn->setChecked(!w->rbAudioOn->isChecked());
    // USB is set to the opposite of the new sound choice, so the pair stays consistent.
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
    // A relink gives the seat a new plug id, which the check at the end compares.
    const std::string plug = env_.sim().PlugId("seat0");
    const auto restarts = env_.State("seat0").counters.restarts;
    // Cleared so that only the statuses of the restart remain: Disconnected, then Reading, then
    // the connected line.
    statuses_.clear();
    QTest::mouseClick(w->sbtnTMXRestart, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(env_.State("seat0").counters.restarts, restarts + 1, kLinkTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(statuses_.contains(kConnected0223), kLinkTimeoutMs);
    QVERIFY(statuses_.indexOf(QStringLiteral("Disconnected.")) >= 0);
    QVERIFY(statuses_.indexOf(QStringLiteral("Disconnected.")) <
            statuses_.indexOf(QStringLiteral("Reading ...")));
    QVERIFY(env_.sim().PlugId("seat0") != plug);
    // After the relink the window must no longer be waiting on a device change.
    QVERIFY(!w->Channel().HidDevChangeFlg());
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
    // The box is bound to the dataset field Status_1, which holds 1 while manual sound control is
    // on.
    QCOMPARE(window_->Data().cdsTMXParams.Field(QStringLiteral("Status_1")), std::optional<int>(1));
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
    // blocks_tested rises once for each test block the seat receives.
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
    // Read right after the window opened: the window opens only once the test block went, so the
    // counter is already up.
    QCOMPARE(state.counters.blocks_tested, tested + 1);
    QCOMPARE(state.test_block.size(), size_t{24});
    // The mask 0x05 tests bits 0 and 2 of byte 2 together.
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
    // Button numbers do not follow motor numbers: SpeedButton3 runs motor 3, SpeedButton1 motor 5,
    // SpeedButton7 stops all.
    const Step steps[] = {{t->SpeedButton3, 3}, {t->SpeedButton1, 5}, {t->SpeedButton7, 0}};
    for (const Step& step : steps) {
      // The newest sequence before the click, so only frames sent after it can satisfy the wait.
      const uint64_t from = env_.LastFrameSeq("seat0");
      QTest::mouseClick(step.button, Qt::LeftButton);
      std::array<uint8_t, 6> expected{};
      // Motor 5 gives {0, 0, 0, 0, 255, 0}; the stop step leaves all zeros.
      if (step.motor != 0) expected[step.motor - 1] = 255;
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            const auto frames = env_.Frames("seat0");
            // The newest frame must be newer than the click and show only the chosen motor at full
            // strength.
            return !frames.empty() && frames.back().seq > from && Zones(frames.back()) == expected;
          }(),
          2000);
      // Exactly one motor picture shows, the one running; after the stop step none does.
      for (int n = 1; n <= 6; ++n)
        QCOMPARE(t->findChild<QWidget*>(QStringLiteral("imgM%1").arg(n))->isVisible(),
                 n == step.motor);
    }
    // The test window's own button closes it.
    QTest::mouseClick(t->sbtnTest, Qt::LeftButton);
    QVERIFY(!t->isVisible());
  }

  void reopeningTheTestWindowMakesFreshEffects() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    TfmKrvTest* t = w->TestWindow();
    QTRY_VERIFY(t != nullptr && t->isVisible());
    // Ready means the window holds its effects; each motor must have a nonzero id.
    QVERIFY(t->Ready());
    QList<uint32_t> first;
    for (int n = 1; n <= 6; ++n) first << t->EffectId(n);
    QVERIFY(!first.contains(0u));

    // The log size before closing, so only lines written by the close are read.
    const qint64 log_mark = env_.LogSize();
    t->close();
    // Closing deletes all six effects in the library.
    QCOMPARE(CountLines(env_.LogLines(log_mark), QStringLiteral("tmDeleteEffect")), 6);

    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    QTRY_VERIFY(t->isVisible());
    QCOMPARE(w->TestWindow(), t);  // kept, not made anew
    QVERIFY(t->Ready());
    for (int n = 1; n <= 6; ++n) {
      QVERIFY(t->EffectId(n) != 0);
      // The second opening makes new effects; none of the first ids may come back.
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

    // Marks the log so that only the lines of the unplug are examined.
    const qint64 log_mark = env_.LogSize();
    QVERIFY(env_.Unplug("seat0"));
    // The window closes the test window by itself when the seat goes.
    QTRY_VERIFY_WITH_TIMEOUT(!t->isVisible(), kLinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    const QStringList lines = env_.LogLines(log_mark);
    // Minus one means not seen yet.
    int last_delete = -1;
    int first_close = -1;
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].endsWith(QStringLiteral("tmDeleteEffect"))) last_delete = i;
      // Only the first tmClose matters: every delete must come before it.
      if (first_close < 0 && lines[i].endsWith(QStringLiteral("tmClose"))) first_close = i;
    }
    QCOMPARE(CountLines(lines, QStringLiteral("tmDeleteEffect")), 6);
    QVERIFY(first_close >= 0);
    // All six deletes must come before the library is closed; on failure the log lines are
    // printed.
    QVERIFY2(last_delete < first_close, qPrintable(lines.join(QLatin1Char('\n'))));
  }

  void logoGestureRevealsAlternativeMode_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("revealed");
    // Flags go in as int because the data columns hold int.
    const int ctrl_shift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Shift+left") << int(Qt::LeftButton) << ctrl_shift << true;
    // Exactly Ctrl+Shift is needed: adding Alt must not reveal anything.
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
    // The click lands inside the logo, now visible, with the row's button and modifiers.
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
    // Animated at rest; only the pointer over the banner swaps it for the still picture.
    QVERIFY(w->JvGIFAqrd->animated());
    QMouseEvent on(QEvent::MouseMove, QPointF(80, 30), QPointF(80, 30), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
    // A move over the banner's transparent button stands for the pointer entering the banner.
    QApplication::sendEvent(w->JvTransparentButton1, &on);
    QVERIFY(!w->JvGIFAqrd->isVisible());
    QVERIFY(w->imgRevur->isVisible());
    QMouseEvent off(QEvent::MouseMove, QPointF(60, 150), QPointF(60, 150), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
    // A move over the background picture counts as the pointer leaving the banner.
    QApplication::sendEvent(w->Image1, &off);
    QVERIFY(w->JvGIFAqrd->isVisible());
    QVERIFY(!w->imgRevur->isVisible());
  }

  void autoLoopRestartsTheSeatUntilStop() {
    TfmKrvTMXCPanel* w = OpenConnected(true);
    QVERIFY(w != nullptr);
    const auto restarts = env_.State("seat0").counters.restarts;
    // Each restart of the loop writes "#:n" and the flag; the third such line means three restarts
    // went out.
    const QString third = QStringLiteral("#:3\tHidDevChangeFlg=False");
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    watch.setInterval(50);
    // The timer keeps firing while the loop runs, because the Auto click below does not return
    // until the loop stops; Button1 is STOP.
    connect(&watch, &QTimer::timeout, this, [&] {
      // STOP once the third restart went out, or give up after 20 s.
      if (w->mmDebug->toPlainText().contains(third) || clock.elapsed() > 20000)
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    });
    watch.start();
    // The timer above is the only thing that can end this click.
    QTest::mouseClick(w->Button2, Qt::LeftButton);  // returns once STOP was pressed
    watch.stop();
    QVERIFY(!w->AutoRunning());
    const QStringList lines = w->mmDebug->toPlainText().split(QLatin1Char('\n'));
    QStringList counted;
    for (const QString& line : lines)
      if (line.startsWith(QStringLiteral("#:"))) counted << line;
    QVERIFY2(counted.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
    // The lines number 1, 2, 3 and onward, with no gap or repeat.
    for (int i = 0; i < counted.size(); ++i)
      QCOMPARE(counted[i], QStringLiteral("#:%1\tHidDevChangeFlg=False").arg(i + 1));
    // At least three: more restarts may go out before STOP takes effect.
    QVERIFY(env_.State("seat0").counters.restarts >= restarts + 3);
  }

  void autoLoopRefusesAPauseThatIsNoNumber() {
    TfmKrvTMXCPanel* w = OpenConnected(true);
    QVERIFY(w != nullptr);
    const auto restarts = env_.State("seat0").counters.restarts;
    // The pause comes from this field; "4x0" is not an integer, so the loop must not start.
    w->Edit1->setText(QStringLiteral("4x0"));
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QVERIFY(!w->AutoRunning());
    QMessageBox* box = VisibleErrorReport();
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), QStringLiteral("'4x0' is not a valid integer value"));
    box->close();
    QTest::qWait(200);
    // The refused pause sent no restart, and the memo got no counted line.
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
    // The code is turned to upper case and appended as the invite value.
    QTest::newRow("Russian, latin code") << true << "ab12cd" << base + "AB12CD";
    // Upper-cased Cyrillic letters go out percent-encoded as UTF-8; the digit 7 stays as it is.
    QTest::newRow("Russian, cyrillic code") << true << "код7" << base + "%D0%9A%D0%9E%D0%947";
    // Every character that would change the address's structure (@ / ? = & #) is encoded, so the
    // whole code stays one query value.
    QTest::newRow("Russian, hostile code")
        << true << "x@evil.example/?a=1&b#f" << base + "X%40EVIL.EXAMPLE%2F%3FA%3D1%26B%23F";
  }
  void promoWindowsOpenTheRegistrationAddress() {
    QFETCH(bool, russian);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    UrlRecorder recorder;
    // https addresses go to the recorder instead of a browser; the handler is removed again right
    // after the click.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // "Бонус" lies in the debug area, which only debug mode shows.
    TfmKrvTMXCPanel* w = Open(russian);
    PromoWindow* promo = nullptr;
    if (russian) {
      QTest::mouseClick(w->Button4, Qt::LeftButton);
      auto* ru = w->PromoRu();
      QVERIFY(ru != nullptr);
      // Key events carrying text let Cyrillic letters reach the field.
      TypeText(ru->Edit1, typed);
      QCOMPARE(ru->Edit1->text(), typed.toUpper());
      // The promo key label stays hidden while the code is being typed.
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
    // Removed before the checks, so a failing check cannot leave the recorder in place for later
    // tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.front();
    // The encoded form must match to the character, not only after decoding.
    QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
    QCOMPARE(url.host(), QStringLiteral("ashenfrontier.example"));
    QCOMPARE(url.path(), QStringLiteral("/registration/korvane"));
    // Decoded back, the invite equals what was typed, in upper case.
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded),
             typed.toUpper());
    // Opening the address closes the promo window.
    QVERIFY(!promo->isVisible());
  }

  // Without --debug the debug area is out of the window: neither Tab nor
  // Shift+Tab reaches it, so no key can start the Auto loop. With --debug it
  // is reachable. The seat's controls are reachable either way.
  void focusChainSkipsHiddenControls_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("normal") << false;
    QTest::newRow("--debug") << true;
  }
  void focusChainSkipsHiddenControls() {
    QFETCH(bool, debug);
    TfmKrvTMXCPanel* w = OpenConnected(debug);
    QVERIFY(w != nullptr);
    QVERIFY(Activate(w));
    const QList<QWidget*> seen = FocusCycle(w);
    for (QWidget* f : seen) {
      // Every stop of the chain is visible and lies wholly inside the window's rectangle, so
      // nothing cut off can take the focus.
      QVERIFY2(f->isVisible(), qPrintable(f->objectName()));
      QVERIFY2(w->rect().contains(QRect(f->mapTo(w, QPoint(0, 0)), f->size())),
               qPrintable(f->objectName()));
    }
    // Button2 starts the Auto loop; it and the memo are reachable only in debug mode.
    QCOMPARE(seen.contains(w->Button2), debug);
    QCOMPARE(seen.contains(w->mmDebug), debug);
    for (QWidget* c : std::initializer_list<QWidget*>{
             w->sbtnTMXRestart, w->sbtnTMXDefault, w->sbtnTMXSaveToEPROM, w->sbtnTest,
             w->SpeedButton2, w->JvTransparentButton1, w->dbcbAudioPotOn, w->dbcbUSBPotOn})
      QVERIFY2(seen.contains(c), qPrintable(c->objectName()));
    // The slider is hidden while manual control is on; then it need not be reached.
    QVERIFY(seen.contains(w->sldAudioATT) || !w->sldAudioATT->isVisible());
    // Tab stops at one radio button of an exclusive group, so either one is enough.
    QVERIFY(seen.contains(w->rbAudioOn) || seen.contains(w->rbUsbOn));
    // A key on the main window never reaches the hidden Auto button.
    const auto restarts = env_.State("seat0").counters.restarts;
    if (!debug) {
      // Space goes to the window with whatever focus it has; the seat's restart counter shows
      // whether the loop ran.
      QTest::keyClick(w, Qt::Key_Space);
      QTest::qWait(300);
      QVERIFY(!w->AutoRunning());
      QCOMPARE(env_.State("seat0").counters.restarts, restarts);
    }
  }

  // A picture button takes the focus with Tab, shows a mark while it has it,
  // and clicks on Space, Return and the keypad's Enter.
  void pictureButtonsWorkFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
  void pictureButtonsWorkFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // A bare host widget: the button is checked alone, without a panel or a seat.
    QWidget host;
    auto* first = new QPushButton(QStringLiteral("first"), &host);
    first->setGeometry(0, 0, 60, 30);
    auto* button = new PictureButton(PictureButton::Face::kWide, QStringLiteral("Apply"), &host);
    button->setGeometry(0, 40, 115, 32);
    host.resize(120, 80);
    host.show();
    QVERIFY(Activate(&host));
    first->setFocus();
    // The button's look without focus, kept to compare with its look once focused.
    const QImage unfocused = button->grab().toImage();
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QVERIFY(button->grab().toImage() != unfocused);  // the focus mark
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // QTRY, so a click sent later from the key's release still counts.
    QTRY_COMPARE(clicked.count(), 1);
    // A click with the mouse leaves the focus where it was.
    first->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    // A mouse click must not move the focus onto the button.
    QCOMPARE(QApplication::focusWidget(), first);
  }

  // The keyboard reaches Apply, Test, the motor buttons and Escape.
  void keyboardRunsApplyAndTheMotorTest() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QVERIFY(Activate(w));
    const auto saved = env_.State("seat0").counters.blocks_saved;
    // Return on Apply opens the question; No means no block may be stored.
    AnswerApplyBox(QMessageBox::No);
    w->sbtnTMXSaveToEPROM->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->sbtnTMXSaveToEPROM, Qt::Key_Return);
    QTest::qWait(300);
    QCOMPARE(env_.State("seat0").counters.blocks_saved, saved);

    w->sbtnTest->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->sbtnTest, Qt::Key_Space);
    TfmKrvTest* t = w->TestWindow();
    QTRY_VERIFY(t != nullptr && t->isVisible());
    QVERIFY(Activate(t));
    t->SpeedButton3->setFocus(Qt::TabFocusReason);
    QTest::keyClick(t->SpeedButton3, Qt::Key_Return);
    QTRY_VERIFY(t->imgM[3]->isVisible());
    const qint64 log_mark = env_.LogSize();
    // Escape closes the test window just as its button does, deleting all six effects.
    QTest::keyClick(t, Qt::Key_Escape);
    QVERIFY(!t->isVisible());
    QCOMPARE(CountLines(env_.LogLines(log_mark), QStringLiteral("tmDeleteEffect")), 6);
  }

  // A click on the words beside a radio button or box acts on it.
  void labelsActOnTheirControls() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    // Label6 sits beside USB, Label5 beside Sound.
    QTest::mouseClick(w->Label6, Qt::LeftButton);
    QVERIFY(w->rbUsbOn->isChecked());
    QTest::mouseClick(w->Label5, Qt::LeftButton);
    QVERIFY(w->rbAudioOn->isChecked());
    // Each tuple names a label, the box it acts on, the slider that box hides and the dataset
    // field the box sets.
    for (auto [label, box, slider, field] :
         {std::tuple{w->Label2, static_cast<QCheckBox*>(w->dbcbAudioPotOn), w->sldAudioATT,
                     QStringLiteral("Status_1")},
          std::tuple{w->Label8, static_cast<QCheckBox*>(w->dbcbUSBPotOn), w->sldUsbATT,
                     QStringLiteral("Status_2")}}) {
      const bool before = box->isChecked();
      QTest::mouseClick(label, Qt::LeftButton);
      QCOMPARE(box->isChecked(), !before);
      // After the click the slider shows exactly when the box was checked before it.
      QCOMPARE(slider->isVisible(), before);
      // The field follows the new box state: 1 when the click checked it, 0 when it cleared it.
      QCOMPARE(window_->Data().cdsTMXParams.Field(field), std::optional<int>(before ? 0 : 1));
      QCOMPARE(label->buddy(), box);
    }
  }

  // A slider shows its value beside it and, with the unit, in its tooltip;
  // the value hides with the slider.
  void slidersShowTheirValue() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    if (w->dbcbAudioPotOn->isChecked()) QTest::mouseClick(w->dbcbAudioPotOn, Qt::LeftButton);
    w->sldAudioATT->setValue(77);
    QCOMPARE(w->lbAudioATTValue->text(), QStringLiteral("77"));
    // The tooltip carries the value and its range: 77 gives "Sound attenuation: 77 of 255".
    QCOMPARE(w->sldAudioATT->toolTip(), QStringLiteral("Sound attenuation: 77 of 255"));
    QVERIFY(w->lbAudioATTValue->isVisible());
    QTest::mouseClick(w->dbcbAudioPotOn, Qt::LeftButton);
    QVERIFY(!w->sldAudioATT->isVisible());
    QVERIFY(!w->lbAudioATTValue->isVisible());
    // Right moves the slider by one step; the label must follow whatever value results.
    QTest::keyClick(w->sldUsbATT, Qt::Key_Right);
    QCOMPARE(w->lbUsbATTValue->text(), QString::number(w->sldUsbATT->value()));
  }

  // What assistive technology reads: every control with its role and name.
  void accessibleTreeNamesEveryControl() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QHash<QString, QAccessibleInterface*> tree;
    CollectAccessible(QAccessible::queryAccessibleInterface(w), &tree);
    struct Expected {
      const char* object;
      QAccessible::Role role;
      const char* name;
    };
    // Each row gives an object name, the role assistive technology must report and the name it
    // must read.
    const Expected expected[] = {
        {"sbtnTMXRestart", QAccessible::Button, "Restart"},
        {"sbtnTMXDefault", QAccessible::Button, "Default"},
        {"sbtnTMXSaveToEPROM", QAccessible::Button, "Apply"},
        {"sbtnTest", QAccessible::Button, "Test"},
        {"SpeedButton2", QAccessible::Button, "Close"},
        {"JvTransparentButton1", QAccessible::Button, "Partner bonus: Ashen Frontier"},
        {"rbAudioOn", QAccessible::RadioButton, "Sound"},
        {"rbUsbOn", QAccessible::RadioButton, "USB"},
        {"dbcbAudioPotOn", QAccessible::CheckBox, "Manual control of sound"},
        {"dbcbUSBPotOn", QAccessible::CheckBox, "Manual control of USB"},
        {"dbcbZornMode", QAccessible::CheckBox, "Alternative mode"},
        {"sldAudioATT", QAccessible::Slider, "Sound attenuation"},
        {"sldUsbATT", QAccessible::Slider, "USB attenuation"},
        {"lbTMXStatus", QAccessible::StaticText, "Firmware ver: 02.23. SDK ver: 0.25"},
    };
    for (const Expected& e : expected) {
      QAccessibleInterface* a = tree.value(QString::fromLatin1(e.object));
      QVERIFY2(a != nullptr, e.object);
      QCOMPARE(a->role(), e.role);
      QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(e.name));
    }
    // The slider's accessible value matches the value the slider shows.
    QCOMPARE(tree.value(QStringLiteral("sldAudioATT"))->valueInterface()->currentValue().toInt(),
             w->sldAudioATT->value());
    // The hidden debug area is there, but said to be invisible.
    QVERIFY(tree.value(QStringLiteral("Button2"))->state().invisible);

    QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    TfmKrvTest* t = w->TestWindow();
    QTRY_VERIFY(t != nullptr && t->isVisible());
    QHash<QString, QAccessibleInterface*> test_tree;
    CollectAccessible(QAccessible::queryAccessibleInterface(t), &test_tree);
    // SpeedButton5 is motor 1 and SpeedButton2 motor 6, so the names follow motors, not button
    // numbers.
    QCOMPARE(test_tree.value(QStringLiteral("SpeedButton5"))->text(QAccessible::Name),
             QStringLiteral("Motor 1: seat cushion, right"));
    QCOMPARE(test_tree.value(QStringLiteral("SpeedButton2"))->text(QAccessible::Name),
             QStringLiteral("Motor 6: upper back, left"));
    QCOMPARE(test_tree.value(QStringLiteral("SpeedButton7"))->role(), QAccessible::Button);
    t->close();
  }

  // Each motor's button sits on the same side as its place in the picture,
  // and the window says which side is which.
  void motorButtonsSitAsTheMotors() {
    TdmKrvMainData data;
    QWidget owner;
    TfmKrvTest t(data, &owner);
    // Indexed by motor number; index 0 is unused so motor n is buttons[n].
    const QAbstractButton* buttons[] = {nullptr,         t.SpeedButton5, t.SpeedButton6,
                                        t.SpeedButton3, t.SpeedButton4, t.SpeedButton1,
                                        t.SpeedButton2};
    // Motors pair as (1, 2), (3, 4), (5, 6); each pair shares a row.
    for (int odd = 1; odd <= 5; odd += 2) {
      const int even = odd + 1;
      QCOMPARE(buttons[odd]->text(), QString::number(odd));
      QCOMPARE(buttons[even]->text(), QString::number(even));
      QCOMPARE(buttons[odd]->y(), buttons[even]->y());
      // Same side in the picture and in the buttons.
      QCOMPARE(buttons[odd]->x() > buttons[even]->x(), t.imgM[odd]->x() > t.imgM[even]->x());
    }
    QCOMPARE(t.lbSides->text(), QStringLiteral("Left and right as you sit in the seat."));
  }

  // The animated banner renders each frame once, plays a few loops when the
  // window is shown, becomes active or meets the pointer, and otherwise rests.
  void bannerRendersItsFramesOnceAndRestsWhenIdle() {
    TfmKrvTMXCPanel* w = Open();
    QVERIFY(Activate(w));
    SvgPicture* banner = w->JvGIFAqrd;
    QVERIFY(banner->animated());
    QTRY_VERIFY(banner->Animating());
    const int count = banner->FrameCount();
    QVERIFY(count >= 10);
    // One loop takes FrameCount times kFrameMs milliseconds.
    const int loop_ms = count * SvgPicture::kFrameMs;
    // One whole loop and a bit: every frame rendered, none rendered twice.
    QTRY_COMPARE_WITH_TIMEOUT(banner->CurrentFrame(), count - 1, loop_ms * 3);
    QTRY_COMPARE_WITH_TIMEOUT(banner->CurrentFrame(), 2, 2000);
    QTRY_COMPARE(banner->FramesRendered(), count);
    // Rendering stays at one per frame even after the wrap, so shown frames come from a cache.
    QCOMPARE(banner->RenderCount(), count);
    // Left alone, it comes to rest on its first frame.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->Animating(), loop_ms * SvgPicture::kLoopsPerWake * 2);
    QCOMPARE(banner->CurrentFrame(), 0);
    // Three frame periods at rest: no frame may advance and nothing may be rendered again.
    QTest::qWait(3 * SvgPicture::kFrameMs);
    QCOMPARE(banner->CurrentFrame(), 0);
    QCOMPARE(banner->RenderCount(), count);
    // The pointer on the window wakes it.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 150), QPointF(60, 150), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Image1, &move);
    QVERIFY(banner->Animating());

    // Another window active: it stands still; back: it runs; hidden: still.
    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(Activate(&other));
    // Another active window stops the animation, and it stays on one frame.
    QTRY_VERIFY(!banner->Animating());
    const int still = banner->CurrentFrame();
    QTest::qWait(3 * SvgPicture::kFrameMs);
    QCOMPARE(banner->CurrentFrame(), still);
    QVERIFY(Activate(w));
    QTRY_VERIFY(banner->Animating());
    w->hide();
    // Hiding stops it at once, so no wait is used here.
    QVERIFY(!banner->Animating());
  }

  // A promo window lies inside the available area of the screen, scaled down
  // where 640 x 480 does not fit.
  void promoWindowsFitTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("place");
    // Centred in the spare room: x = (1920 − 640) / 2 = 640, y = (1040 − 480) / 2 = 280.
    QTest::newRow("room to spare") << QRect(0, 0, 1920, 1040) << QRect(640, 280, 640, 480);
    // Height limits the size: 640 × 376 / 480 ≈ 501 wide, centred at x ≈ (640 − 501) / 2 = 69.
    QTest::newRow("scale 2 on 1280x800") << QRect(0, 0, 640, 376) << QRect(69, 0, 501, 376);
    // Offsets add in: x = 1920 + (1280 − 640) / 2 = 2240, y = 30 + (770 − 480) / 2 = 175.
    QTest::newRow("second screen, offset") << QRect(1920, 30, 1280, 770)
                                           << QRect(2240, 175, 640, 480);
    QTest::newRow("exact fit") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
  }
  void promoWindowsFitTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QRect, place);
    const QRect got = PromoWindow::Placement(available);
    QCOMPARE(got, place);
    // Whatever the row, the result lies wholly inside the available area.
    QVERIFY(available.contains(got));
  }

  // Escape closes a promo window; a browser that cannot start is said in the
  // window, which then stays open.
  void promoWindowsCloseOnEscapeAndReportNoBrowser() {
    TfmKrvTMXCPanel* w = Open();
    QTest::mouseClick(w->JvTransparentButton1, Qt::LeftButton);
    PromoWindow* promo = w->PromoEn();
    QVERIFY(promo != nullptr && promo->isVisible());
    // The window as placed lies inside its screen's available area.
    QVERIFY(promo->screen()->availableGeometry().contains(promo->geometry()));
    QTest::keyClick(promo, Qt::Key_Escape);
    QVERIFY(!promo->isVisible());

    // No browser anywhere on the search path, none named by the environment.
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    QTemporaryDir empty;
    // PATH names an empty directory and both browser variables are removed, so no browser can be
    // found.
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    QTest::mouseClick(w->JvTransparentButton1, Qt::LeftButton);
    QVERIFY(promo->isVisible());
    // The note stays hidden until a start has actually failed.
    QVERIFY(!promo->lbNoBrowser->isVisible());
    QTest::mouseClick(promo->sbtnGetBonus, Qt::LeftButton);
    qputenv("PATH", path);
    // BROWSER is put back only when it had a value.
    if (!browser.isEmpty()) qputenv("BROWSER", browser);
    QVERIFY(promo->isVisible());
    QVERIFY(promo->lbNoBrowser->isVisible());
    QVERIFY(promo->lbNoBrowser->text().startsWith(
        QStringLiteral("No web browser could be started.")));
    // The note carries the address, so the owner can open it by hand.
    QVERIFY(promo->lbNoBrowser->text().contains(
        QStringLiteral("https://ashenfrontier.example/registration/korvane?invite=")));
    QTest::keyClick(promo, Qt::Key_Escape);
    QVERIFY(!promo->isVisible());
  }

  // A seat that has the alternative mode on shows its box at once, in a
  // window that never saw the gesture.
  void alternativeModeShowsWhenTheSeatHasIt() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QVERIFY(!w->dbcbZornMode->isVisible());
    // Shows the box as the gesture would, so the mode can be set in this first window.
    w->ShowAltMode(true);
    const auto set_mode = [&](bool on) {
      // Clicks only when the box differs, then applies and waits for the save count to rise.
      if (w->dbcbZornMode->isChecked() != on) QTest::mouseClick(w->dbcbZornMode, Qt::LeftButton);
      const auto saved = env_.State("seat0").counters.blocks_saved;
      AnswerApplyBox(QMessageBox::Yes);
      QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);
      return QTest::qWaitFor(
          [&] { return env_.State("seat0").counters.blocks_saved > saved; }, kLinkTimeoutMs);
    };
    QVERIFY(set_mode(true));
    // Bit 7 of byte 2 holds the alternative mode.
    QTRY_VERIFY_WITH_TIMEOUT((env_.State("seat0").block[2] & 0x80) != 0, kLinkTimeoutMs);

    // A new window (the panel started again) on the same seat.
    window_.reset();
    w = Open();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs);
    QVERIFY(w->dbcbZornMode->isVisible());
    QVERIFY(w->lbZornMode->isVisible());
    QVERIFY(w->dbcbZornMode->isChecked());
    QVERIFY(!w->imgKorvaneLogoBottom->isVisible());
    // Turning the mode off leaves the seat as the other tests expect it.
    QVERIFY(set_mode(false));  // leave the seat as the other cases expect it
    QTRY_VERIFY_WITH_TIMEOUT((env_.State("seat0").block[2] & 0x80) == 0, kLinkTimeoutMs);
  }

  // A stalled seat never stops the window: a 5 ms timer on the window thread
  // sees no gap over 50 ms while the worker waits on the seat, during a read
  // and during Apply.
  void stalledSeatNeverStopsTheWindow_data() {
    QTest::addColumn<bool>("apply");
    QTest::newRow("read") << false;
    QTest::newRow("Apply") << true;
  }
  void stalledSeatNeverStopsTheWindow() {
    QFETCH(bool, apply);
    // Debug mode provides Button3, which reads the seat again.
    TfmKrvTMXCPanel* w = OpenConnected(/*debug=*/true);
    QVERIFY(w != nullptr);
    // Without a count the stall lasts until cleared, which cleanup does.
    QVERIFY(env_.SetFault("seat0", tremmox::seatsim::Fault::kStall));
    statuses_.clear();
    bool reached = false;
    qint64 gap = 0;
    if (apply) {
      AnswerApplyBox(QMessageBox::Yes);
      QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);
      // 15 s leaves room for the worker to give up on the stalled seat and report.
      gap = LongestGapUntil([&] { return !outcomes_.isEmpty(); }, 15000, &reached);
      QVERIFY(reached);
      QVERIFY2(outcomes_.first().startsWith(QStringLiteral("Not stored: the seat did not answer.")),
               qPrintable(outcomes_.first()));
      QCOMPARE(w->lbOutcome->text(), outcomes_.first());
    } else {
      // "Read EPROM": the first attempt stalls; the second one starting
      // shows that the first one is over.
      QTest::mouseClick(w->Button3, Qt::LeftButton);
      gap = LongestGapUntil(
          [&] {
            // Two read attempts started, whichever words they began with, so the first one has
            // ended.
            return statuses_.filter(QRegularExpression(QStringLiteral("^(Reading|Try to read)")))
                       .size() >= 2;
          },
          15000, &reached);
      QVERIFY2(reached, qPrintable(statuses_.join(QLatin1Char('|'))));
      // While the read hangs the icon is faded and every edit control is disabled.
      QVERIFY(IconFaded(w));
      QCOMPARE(Enabled(EditControls(w)), QStringList());
    }
    qInfo("longest event-loop gap under a stalled seat (%s): %lld ms", apply ? "Apply" : "read",
          gap);
    // 50 ms is the limit on the longest gap between turns of the event loop.
    QVERIFY2(gap <= 50, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
  }

  // What the window says after each operation, with the seat fine or not.
  void operationsSayWhatHappened_data() {
    QTest::addColumn<QString>("operation");
    // Held as int because data columns hold int; 0 stands for no fault.
    QTest::addColumn<int>("fault");  // 0: none
    QTest::addColumn<bool>("stored");
    using tremmox::seatsim::Fault;
    QTest::newRow("Apply") << "Apply" << 0 << true;
    QTest::newRow("Apply, save dropped") << "Apply" << int(Fault::kDropWrites) << false;
    QTest::newRow("Apply, seat leaves") << "Apply" << int(Fault::kUnplug) << false;
    QTest::newRow("Test, seat stalled") << "Test" << int(Fault::kStall) << false;
    QTest::newRow("Restart") << "Restart" << 0 << true;
    QTest::newRow("Default") << "Default" << 0 << true;
  }
  void operationsSayWhatHappened() {
    QFETCH(QString, operation);
    QFETCH(int, fault);
    QFETCH(bool, stored);
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    if (fault != 0)
      QVERIFY(env_.SetFault("seat0", static_cast<tremmox::seatsim::Fault>(fault)));
    QStringList shown_while_restarting;
    // Records what the outcome label says each time the link enters its restarting phase.
    connect(&w->Channel(), &SeatChannel::phaseChanged, this, [&](LinkPhase p) {
      if (p == LinkPhase::kRestarting) shown_while_restarting << w->lbOutcome->text();
    });
    if (operation == "Apply") {
      w->sldAudioATT->setValue(w->sldAudioATT->value() == 90 ? 91 : 90);
      AnswerApplyBox(QMessageBox::Yes);
      QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);
    } else if (operation == "Test") {
      QTest::mouseClick(w->sbtnTest, Qt::LeftButton);
    } else if (operation == "Restart") {
      QTest::mouseClick(w->sbtnTMXRestart, Qt::LeftButton);
    } else {
      AnswerBox(QStringLiteral("DefaultConfirm"), QMessageBox::Yes);
      QTest::mouseClick(w->sbtnTMXDefault, Qt::LeftButton);
    }
    // While it runs no other operation can start.
    QTRY_VERIFY(w->Busy());
    QVERIFY(!w->sbtnTMXRestart->isEnabled());
    // 20 s covers the faulty rows, where the worker waits on a seat that does not answer.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes_.size(), 1, 20000);
    const QString expected = stored ? QStringLiteral("Stored in the seat.")
                                    : QStringLiteral("Not stored: the seat did not answer.");
    QVERIFY2(outcomes_.first().startsWith(expected), qPrintable(outcomes_.first()));
    // The failure text must go on past the fixed words, naming the cause.
    if (!stored) QVERIFY(outcomes_.first().size() > expected.size());  // the cause follows
    QCOMPARE(w->lbOutcome->text(), outcomes_.first());
    QVERIFY(!w->Busy());
    if (operation == "Restart" || operation == "Default") {
      // Restart and Default pass through the restarting phase once, showing exactly that text.
      QCOMPARE(shown_while_restarting, QStringList{QStringLiteral("The seat is restarting ...")});
      QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs);
    }
    // A test that failed must not leave the test window open.
    if (operation == "Test") QVERIFY(w->TestWindow() == nullptr || !w->TestWindow()->isVisible());
  }

  void defaultAsksFirst() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    const auto before = env_.State("seat0").counters;
    QString asked;
    AnswerBox(QStringLiteral("DefaultConfirm"), QMessageBox::No, &asked);
    QTest::mouseClick(w->sbtnTMXDefault, Qt::LeftButton);
    QVERIFY(asked.contains(QStringLiteral("factory settings")));
    QTest::qWait(300);
    // After No neither a factory reset nor a restart reached the seat.
    QCOMPARE(env_.State("seat0").counters.defaults, before.defaults);
    QCOMPARE(env_.State("seat0").counters.restarts, before.restarts);
    QVERIFY(outcomes_.isEmpty());
    QVERIFY(!w->Busy());
  }

  // Another program changed a field the owner edited too: the window names
  // it and asks; No leaves the seat's value, Yes writes the owner's.
  void applyAsksBeforeOverwritingAnotherProgramsChange_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
  }
  void applyAsksBeforeOverwritingAnotherProgramsChange() {
    QFETCH(bool, overwrite);
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    // The window shows what the seat holds before the other program writes,
    // and "theirs" differs from it, so that the write is a change.
    const int held = int{env_.State("seat0").block[4]};
    // The window must show the seat's value before the other program writes.
    QTRY_COMPARE_WITH_TIMEOUT(w->sldAudioATT->value(), held, kLinkTimeoutMs);
    // Both values differ from what the seat holds and from each other: held 40 gives theirs 41 and
    // mine 51.
    const int theirs = held == 40 ? 41 : 40;
    const int mine = theirs + 10;
    // The other program: tmseat writes ATT behind the panel's back.
    QProcess tmseat;
    // An external program writes ATT to the seat through its own connection, outside the panel.
    tmseat.start(QStringLiteral(TMSEAT_PROGRAM),
                 {QStringLiteral("write"), QStringLiteral("ATT=%1").arg(theirs)});
    QVERIFY(tmseat.waitForFinished(30000));
    QCOMPARE(tmseat.exitCode(), 0);
    QCOMPARE(int{env_.State("seat0").block[4]}, theirs);
    w->sldAudioATT->setValue(mine);
    QString asked;
    AnswerApplyBox(QMessageBox::Yes);
    // Two questions come in turn: the usual Apply question first, then the conflict question
    // naming the field.
    AnswerBox(QStringLiteral("ApplyConflictConfirm"),
              overwrite ? QMessageBox::Yes : QMessageBox::No, &asked);
    QTest::mouseClick(w->sbtnTMXSaveToEPROM, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), kLinkTimeoutMs);
    QVERIFY2(asked.contains(QStringLiteral("another program")) &&
                 asked.contains(QStringLiteral("ATT")),
             qPrintable(asked));
    QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), kLinkTimeoutMs);
    if (overwrite) {
      QTRY_COMPARE_WITH_TIMEOUT(outcomes_.size(), 1, kLinkTimeoutMs);
      QCOMPARE(outcomes_.first(), QStringLiteral("Stored in the seat."));
    }
    // No keeps the other program's value; Yes stores the owner's.
    QCOMPARE(int{env_.State("seat0").block[4]}, overwrite ? mine : theirs);
  }

  // Without a read seat nothing can be edited: no seat, or a seat that
  // is still being read (shown faded); once read, everything can.
  void controlsNeedAReadSeat() {
    TfmKrvTMXCPanel* w = Open();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QCOMPARE(Enabled(EditControls(w)), QStringList());
    QVERIFY(!w->sbtnTMXRestart->isEnabled());
    // Reads fail with a wrong CRC three times, then work.
    QVERIFY(env_.SetFault("seat0", tremmox::seatsim::Fault::kWrongCrc, 3));
    QVERIFY(env_.Plug("seat0"));
    // During retries the status reads "Try to read #" with the attempt number.
    QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("Try to read #")), kLinkTimeoutMs);
    QVERIFY(w->imgTMXOn->isVisible());
    QVERIFY(IconFaded(w));
    QCOMPARE(Enabled(EditControls(w)), QStringList());
    // Doubled because three failing reads come first.
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, kLinkTimeoutMs * 2);
    QVERIFY(!IconFaded(w));
    QStringList all;
    for (QWidget* c : EditControls(w)) all << c->objectName();
    QCOMPARE(Enabled(EditControls(w)), all);
    QVERIFY(env_.Unplug("seat0"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Disconnected."), kLinkTimeoutMs);
    QCOMPARE(Enabled(EditControls(w)), QStringList());
  }

  // After "Read error!" the window says what the owner can do and offers
  // Retry; it reads again by itself after a pause, or at once on Retry.
  void readErrorRecovers_data() {
    QTest::addColumn<bool>("retry");
    QTest::newRow("by itself") << false;
    QTest::newRow("Retry") << true;
  }
  void readErrorRecovers() {
    QFETCH(bool, retry);
    TfmKrvTMXCPanel* w = Open();
    // Six wrong CRCs end the first round; the fault stays for Retry's case
    // until the owner presses Retry.
    QVERIFY(env_.SetFault("seat0", tremmox::seatsim::Fault::kWrongCrc, retry ? 0 : 6));
    QVERIFY(env_.Plug("seat0"));
    // 15 s covers the six failing reads.
    QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("Read error! CRC error")), 15000);
    QTRY_VERIFY(w->sbtnRetry->isVisible());
    QCOMPARE(w->lbOutcome->text(),
             QStringLiteral("The seat does not answer. Trying again; you can also re-plug it or "
                            "press Retry."));
    // Restart and Default stay usable after a read error, though no setting can be edited.
    QVERIFY(w->sbtnTMXRestart->isEnabled());
    QVERIFY(w->sbtnTMXDefault->isEnabled());
    QCOMPARE(Enabled(EditControls(w)), QStringList());
    QElapsedTimer clock;
    clock.start();
    if (retry) {
      // The fault is cleared first, so the read that Retry starts succeeds.
      QVERIFY(env_.ClearFaults("seat0"));
      QTest::mouseClick(w->sbtnRetry, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kConnected0223, 10000);
    // Retry reads at once; by itself the panel waits 2 s or more first.
    if (retry)
      QVERIFY2(clock.elapsed() < 1800, qPrintable(QString::number(clock.elapsed())));
    else
      QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!w->sbtnRetry->isVisible());
    QVERIFY(w->lbOutcome->text().isEmpty());
    QVERIFY(w->sbtnTMXSaveToEPROM->isEnabled());
  }

  void closingTheWindowClosesTheLibraryOnce() {
    TfmKrvTMXCPanel* w = OpenConnected();
    QVERIFY(w != nullptr);
    QVERIFY(window_->Data().ApiIntf != nullptr);
    const qint64 log_mark = env_.LogSize();
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);  // Close
    QVERIFY(!w->isVisible());
    window_.reset();  // FormDestroy
    // The panel calls tmClose once; the object is then let go, and its
    // last Release logs a close of its own right before "Destructed ok.".
    const QStringList lines = env_.LogLines(log_mark);
    int calls = 0;
    // A tmClose that is directly followed by "Destructed ok." comes from the object's own last
    // release, not from the panel.
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].endsWith(QStringLiteral("tmClose")) &&
          !(i + 1 < lines.size() && lines[i + 1].endsWith(QStringLiteral("Destructed ok."))))
        ++calls;
    QVERIFY2(calls == 1, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(CountLines(lines, QStringLiteral("Destructed ok.")), 1);
  }
};

int main(int argc, char** argv) {
  // Overwrite 0 keeps a platform the caller has already chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Tests close windows often; the application must keep running after the last one closes.
  QApplication::setQuitOnLastWindowClosed(false);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
