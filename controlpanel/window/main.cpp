// krvControlPanel: the seat owner's control panel. Creates the main window
// (with its seat channel and data module) and runs the event loop until the window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <string>

#include "controlpanel/window/krv_tmx_cpanel.h"
#include "controlpanel/window/quit_on_signal.h"
#include "controlpanel/window/version_resource.h"
#include "platform/desktop/display.h"
#include "platform/desktop/runtime_dir.h"

namespace {

// --help and --version answer without a window.
bool AsksForTextOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-v") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display Qt would abort; say what is wrong instead. A platform
  // chosen by hand (QT_QPA_PLATFORM=offscreen, say) is the user's business.
  const bool textOnly = AsksForTextOnly(argc, argv);
  if (textOnly && !tremmox::platform::HasDisplay()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (!tremmox::platform::QtCanStart()) {
    std::fprintf(stderr,
                 "krvControlPanel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "start it from a desktop session, or use tmseat on the command line\n");
    return 1;
  }
  std::string ignored;
  tremmox::platform::EnsureRuntimeDir(&ignored);  // without one Qt only warns
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("krvControlPanel"));
  QApplication::setApplicationVersion(tremmox::panel::ProgramFileVersion());
  QApplication::setDesktopFileName(QStringLiteral("krvControlPanel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/krvControlPanel.svg")));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Control panel of the vibration seat: mode, attenuations, restart, "
                     "defaults and a motor test."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption debug(
      QStringLiteral("debug"),
      QStringLiteral("Show the debug area: the exchange log, Read EPROM and the automatic "
                     "restart loop."));
  parser.addOption(debug);
  parser.process(app);

  tremmox::panel::TfmKrvTMXCPanel window(parser.isSet(debug));
  tremmox::panel::CloseOnTerminationSignal(&window);
  window.show();
  return QApplication::exec();
}
