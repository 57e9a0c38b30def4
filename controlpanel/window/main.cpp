// krvControlPanel: the seat owner's control panel. Reads its options, creates
// the main window (with its seat channel and data module), and runs the event
// loop until the window is closed.
//
// Exit status: 0 the window was closed (or --help, --version), 1 no display,
// 2 bad arguments.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <string>

#include "controlpanel/window/krv_tmx_cpanel.h"
#include "controlpanel/window/quit_on_signal.h"
#include "platform/desktop/display.h"
#include "platform/desktop/runtime_dir.h"

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;

int Usage(const QString& text) {
  std::fprintf(stderr, "krvControlPanel: %s\nRun 'krvControlPanel --help' for the usage.\n",
               qPrintable(text));
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("krvControlPanel"));
  // The project's version; the caption shows the file version of the
  // program's version record.
  QCoreApplication::setApplicationVersion(QStringLiteral(TREMMOX_VERSION));

  // The options are read before Qt starts, so that a mistake is reported the
  // same way with a display and without one.
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Control panel of the vibration seat: mode, attenuations, restart, "
                     "defaults and a motor test.\n"
                     "Exit status: 0 the window was closed, 1 no display, 2 bad arguments."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption debug(
      QStringLiteral("debug"),
      QStringLiteral("Show the debug area: the exchange log, Read EPROM and the automatic "
                     "restart loop."));
  parser.addOption(debug);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments)) return Usage(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return Usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  // Before QApplication exists the help names no program; Qt's own options
  // are not taken, so --help-all shows the same text.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("krvControlPanel"));
    std::printf("%s", qPrintable(text));
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("krvControlPanel %s\n", TREMMOX_VERSION);
    return 0;
  }

  // Without a display Qt would abort; say what is wrong instead. A platform
  // chosen by hand (QT_QPA_PLATFORM=offscreen, say) is the user's business.
  if (!tremmox::platform::QtCanStart()) {
    std::fprintf(stderr,
                 "krvControlPanel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "start it from a desktop session, or use tmseat on the command line\n");
    return kExitNoDisplay;
  }
  std::string ignored;
  tremmox::platform::EnsureRuntimeDir(&ignored);  // without one Qt only warns
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral(TREMMOX_DESKTOP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/krvControlPanel.svg")));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  tremmox::panel::TfmKrvTMXCPanel window(parser.isSet(debug));
  tremmox::panel::CloseOnTerminationSignal(&window);
  window.show();
  return QApplication::exec();
}
