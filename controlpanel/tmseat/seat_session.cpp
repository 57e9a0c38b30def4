#include "controlpanel/tmseat/seat_session.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace tremmox::panel {

SeatSession::SeatSession(bool verbose)
    : ctl_(HidServicesTable::Process()), link_(ctl_, view_, data_) {
  link_.SetLibraryEnabled(false);
  if (verbose) {
    view_.on_debug = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    view_.on_status = [](const QString& line) {
      std::fprintf(stderr, "status: %s\n", qPrintable(line));
    };
  }
}

bool SeatSession::Connect(QString* error) {
  if (!HidServicesTable::Process().Complete()) {
    *error = QString::fromStdString(HidServicesTable::LoadError());
    return false;
  }
  QEventLoop loop;
  QObject::connect(&link_, &DeviceLink::connectionChanged, &loop, [&](bool) { loop.quit(); });
  QObject::connect(&link_, &DeviceLink::readFailed, &loop, &QEventLoop::quit);
  // Six attempts take about five seconds; the limit only guards a stuck seat.
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  ctl_.Start();
  loop.exec();
  link_.Timer1().stop();
  if (link_.Connected()) return true;
  if (link_.CurrentDevice() == nullptr && view_.status == QLatin1String("Disconnected."))
    *error = QStringLiteral("no seat found");
  else
    *error = QStringLiteral("the seat's parameters could not be read (%1)").arg(view_.status);
  return false;
}

}  // namespace tremmox::panel
