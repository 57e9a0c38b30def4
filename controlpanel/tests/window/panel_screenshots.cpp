// Takes the screenshots of docs/screenshots: the real panel on a simulated
// seat, under whatever X server DISPLAY names (scripts/screenshots.sh starts
// an Xvfb). Each picture is what the X server shows in the window's place.
//
//   panel_screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "controlpanel/core/main_data.h"
#include "controlpanel/tests/window/panel_environment.h"
#include "controlpanel/window/krv_test.h"
#include "controlpanel/window/krv_tmx_cpanel.h"
#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/promo_windows.h"
#include "controlpanel/window/svg_picture.h"

using namespace tremmox::panel;

namespace {

QString g_out;
int g_failures = 0;

void Shoot(QWidget* window, const QString& name) {
  QTest::qWait(300);  // let the X server show the last paint
  const QRect place = window->frameGeometry();
  const QPixmap shot = window->screen()->grabWindow(0, place.x(), place.y(), place.width(),
                                                    place.height());
  const QString path = g_out + QLatin1Char('/') + name;
  if (shot.isNull() || !shot.save(path)) {
    std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    ++g_failures;
    return;
  }
  std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
}

bool WaitStatus(TfmKrvTMXCPanel& w, const QString& prefix) {
  return QTest::qWaitFor([&] { return w.lbTMXStatus->text().startsWith(prefix); }, 8000);
}

// Answers the next question box named `name` with Yes once it shows.
void AnswerYes(const QString& name) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible() || box->objectName() != name) continue;
      box->button(QMessageBox::Yes)->click();
      poll->deleteLater();
      return;
    }
  });
  poll->start();
}

void MoveOver(QWidget* target, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (argc != 2) {
    std::fprintf(stderr, "usage: panel_screenshots OUTPUT_DIR\n");
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_out);

  tremmox::panel::testing::PanelEnvironment env;
  QString error;
  if (!env.Start(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const QString connected = QStringLiteral("Firmware ver:");

  {
    TfmKrvTMXCPanel w(false);
    w.show();
    if (!WaitStatus(w, QStringLiteral("Disconnected."))) ++g_failures;
    Shoot(&w, QStringLiteral("main-disconnected.png"));

    env.Plug("seat0");
    if (!WaitStatus(w, connected)) ++g_failures;
    Shoot(&w, QStringLiteral("main-connected.png"));

    // The keyboard's focus mark: Tab onto Apply.
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) ++g_failures;
    w.sbtnTMXSaveToEPROM->setFocus(Qt::TabFocusReason);
    Shoot(&w, QStringLiteral("main-keyboard-focus.png"));
    w.sldAudioATT->setFocus(Qt::TabFocusReason);
    Shoot(&w, QStringLiteral("main-keyboard-focus-slider.png"));
    w.sbtnTMXSaveToEPROM->setFocus(Qt::TabFocusReason);
    w.sbtnTMXSaveToEPROM->clearFocus();

    // Apply, answered Yes: the seat stored the block.
    w.sldAudioATT->setValue(w.sldAudioATT->value() == 120 ? 121 : 120);
    AnswerYes(QStringLiteral("ApplyConfirm"));
    QTest::mouseClick(w.sbtnTMXSaveToEPROM, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !w.lbOutcome->text().isEmpty() && !w.Busy(); }, 8000))
      ++g_failures;
    Shoot(&w, QStringLiteral("main-stored.png"));

    // The hidden gesture: pointer on the logo, Ctrl+Shift+left click.
    MoveOver(w.Image1, QPoint(300, 30));
    QTest::mouseClick(w.imgKorvaneLogo, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                      QPoint(40, 20));
    Shoot(&w, QStringLiteral("main-alternative-mode.png"));

    // The test window with motor 3 running.
    // The test block goes to the seat first; the window opens once it went.
    QTest::mouseClick(w.sbtnTest, Qt::LeftButton);
    QTest::qWaitFor([&] { return w.TestWindow() != nullptr && w.TestWindow()->isVisible(); },
                    8000);
    if (TfmKrvTest* t = w.TestWindow(); t != nullptr && t->isVisible()) {
      QTest::mouseClick(t->SpeedButton3, Qt::LeftButton);
      Shoot(t, QStringLiteral("test-window-motor3.png"));
      t->close();
    } else {
      ++g_failures;
    }

    // The English promo window from the banner.
    QTest::mouseClick(w.JvTransparentButton1, Qt::LeftButton);
    if (PromoWindow* en = w.PromoEn(); en != nullptr && en->isVisible()) {
      Shoot(en, QStringLiteral("promo-en.png"));
      // No browser on the search path: the window says so and stays.
      const QByteArray path = qgetenv("PATH");
      qputenv("PATH", "/nonexistent");
      QTest::mouseClick(en->sbtnGetBonus, Qt::LeftButton);
      qputenv("PATH", path);
      if (en->isVisible()) Shoot(en, QStringLiteral("promo-no-browser.png"));
      en->close();
    } else {
      ++g_failures;
    }
    w.close();
  }
  env.Reset();

  {
    TfmKrvTMXCPanel w(true);
    w.show();
    env.Plug("seat0");
    if (!WaitStatus(w, connected)) ++g_failures;
    MoveOver(w.Image1, QPoint(180, 120));
    Shoot(&w, QStringLiteral("main-debug.png"));

    // The Russian promo window from the debug area, with a code typed.
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    if (TfmQrd_TMX_PromoMain* ru = w.PromoRu(); ru != nullptr && ru->isVisible()) {
      QTest::keyClicks(ru->Edit1, QStringLiteral("tmx-4f7q-k2"));
      Shoot(ru, QStringLiteral("promo-ru.png"));
      ru->close();
    } else {
      ++g_failures;
    }
    w.close();
  }
  env.Reset();

  {
    // A seat whose reads fail six times with a wrong CRC: "Read error!",
    // the advice and Retry; then the panel reads again by itself.
    TfmKrvTMXCPanel w(false);
    w.show();
    env.SetFault("seat0", tremmox::seatsim::Fault::kWrongCrc, 6);
    env.Plug("seat0");
    if (!WaitStatus(w, QStringLiteral("Read error!"))) ++g_failures;
    Shoot(&w, QStringLiteral("main-read-error.png"));
    if (!WaitStatus(w, connected)) ++g_failures;
    Shoot(&w, QStringLiteral("main-recovered.png"));
    w.close();
  }
  env.Reset();
  return g_failures == 0 ? 0 : 1;
}
