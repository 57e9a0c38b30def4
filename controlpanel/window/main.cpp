// krvControlPanel: the seat owner's control panel. Creates the data module,
// then the main window, and runs the event loop until the window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStyleFactory>

#include "controlpanel/core/main_data.h"
#include "controlpanel/window/krv_tmx_cpanel.h"
#include "controlpanel/window/quit_on_signal.h"
#include "controlpanel/window/version_resource.h"

int main(int argc, char** argv) {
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

  tremmox::panel::TdmKrvMainData data;
  tremmox::panel::TfmKrvTMXCPanel window(data, parser.isSet(debug));
  tremmox::panel::CloseOnTerminationSignal(&window);
  window.show();
  return QApplication::exec();
}
