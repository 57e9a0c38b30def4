#include "seatsim/gui/gui_main.h"

#include <QApplication>
#include <QMetaObject>
#include <thread>

#include "seatsim/gui/seat_window.h"

namespace tremmox::seatsim {

int RunGui(Simulator& sim, Server& server, int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("tremmox-seatsim");
  SeatWindow window(sim);
  window.show();

  std::thread loop([&server, &app] {
    server.Run();
    QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
  });
  const int code = app.exec();
  server.RequestStop();
  loop.join();
  return code;
}

}  // namespace tremmox::seatsim
