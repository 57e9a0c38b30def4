#include "seatsim/gui/gui_main.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <thread>

#include "platform/desktop/display.h"
#include "platform/desktop/runtime_dir.h"
#include "seatsim/gui/seat_window.h"

namespace tremmox::seatsim {
namespace {

// The first message Qt gave while the application was being made: when no
// platform plugin starts, it names the cause ("could not connect to display
// :1"), where the fatal message that follows only speaks of plugins.
std::string& FirstStartMessage() {
  static std::string* text = new std::string;
  return *text;
}

// Qt ends the process with qFatal when no platform plugin starts (an X
// server that does not answer, say); while the application is being made
// this handler turns that into our message and status 1 instead of abort().
void StartMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    if (FirstStartMessage().empty()) FirstStartMessage() = message.toStdString();
    return;
  }
  const std::string cause =
      FirstStartMessage().empty() ? message.toStdString() : FirstStartMessage();
  std::fprintf(stderr,
               "tremmox-seatsim: cannot open the window: %s\n"
               "Run it in a desktop session, or without --gui for the terminal view.\n",
               cause.c_str());
  _exit(1);
}

}  // namespace

std::unique_ptr<GuiSession> GuiSession::Open(int& argc, char** argv, std::string* error) {
  if (!platform::QtCanStart()) {
    *error = "--gui needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set; "
             "run it in a desktop session, or without --gui for the terminal view";
    return nullptr;
  }
  std::string ignored;
  platform::EnsureRuntimeDir(&ignored);  // without one Qt only warns
  const QtMessageHandler previous = qInstallMessageHandler(StartMessage);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  if (!FirstStartMessage().empty()) {  // a start that went through after all: say it
    std::fprintf(stderr, "tremmox-seatsim: %s\n", FirstStartMessage().c_str());
  }
  app->setApplicationName("tremmox-seatsim");
  return std::unique_ptr<GuiSession>(new GuiSession(std::move(app)));
}

GuiSession::GuiSession(std::unique_ptr<QApplication> app) : app_(std::move(app)) {}

GuiSession::~GuiSession() = default;

int GuiSession::Run(Simulator& sim, Server& server, const std::string& socket) {
  SeatWindow window(sim);
  window.SetSocket(socket);
  window.resize(980, 560);
  window.show();

  QApplication* app = app_.get();
  std::thread loop([&server, app] {
    server.Run();
    QMetaObject::invokeMethod(app, &QApplication::quit, Qt::QueuedConnection);
  });
  const int code = app->exec();
  server.RequestStop();
  loop.join();
  return code == 0 ? 0 : 1;
}

}  // namespace tremmox::seatsim
