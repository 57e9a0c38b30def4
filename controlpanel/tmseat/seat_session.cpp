#include "controlpanel/tmseat/seat_session.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include "cli/no_seat.h"

namespace tremmox::panel {

SeatSession::SeatSession(bool verbose)
    : ctl_(HidServicesTable::Process()), link_(ctl_, view_, data_) {
  link_.SetLibraryEnabled(false);
  // tmseat reports a failed read and ends; it does not keep trying.
  link_.SetAutoRetry(false);
  // A device that stalls while being opened is tried a few times, not for ever.
  ctl_.SetOpenRetries(2);
  if (verbose) {
    view_.on_debug = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    view_.on_status = [](const QString& line) {
      std::fprintf(stderr, "status: %s\n", qPrintable(line));
    };
  }
}

bool SeatSession::Connect(bool read, QString* error) {
  if (!HidServicesTable::Process().Complete()) {
    *error = QString::fromStdString(HidServicesTable::LoadError());
    return false;
  }
  bool was_linked = false;
  bool was_opening = false;
  QEventLoop loop;
  QObject::connect(&link_, &DeviceLink::connectionChanged, &loop, [&](bool connected) {
    // A device that stalled while being opened is tried again first.
    if (!connected && link_.CurrentDevice() == nullptr && ctl_.PendingOpens() > 0) return;
    loop.quit();
  });
  QObject::connect(&link_, &DeviceLink::readFailed, &loop, &QEventLoop::quit);
  QObject::connect(&link_, &DeviceLink::phaseChanged, &loop, [&](LinkPhase phase) {
    if (phase == LinkPhase::kReading) was_linked = true;
    if (phase == LinkPhase::kOpening) was_opening = true;
  });
  if (!read) {
    QObject::connect(&ctl_, &HidCtl::scanned, &loop, [&] {
      if (link_.CurrentDevice() != nullptr) loop.quit();
    });
  }
  ctl_.Start();
  loop.exec();
  link_.Timer1().stop();
  if (!read && link_.CurrentDevice() != nullptr) return true;
  if (link_.Connected()) return true;
  if (link_.CurrentDevice() == nullptr)
    *error = was_linked    ? QStringLiteral("the seat left while it was being read")
             : was_opening ? QStringLiteral("a device did not answer while it was being opened")
                           : QString::fromStdString(tools::NoSeatMessage());
  else
    *error = QStringLiteral("the seat's parameters could not be read (%1)").arg(view_.status);
  return false;
}

bool SeatSession::Reset(SeatOperation operation, QString* error) {
  bool stored = false;
  QString cause;
  // The operation may end inside the call (no seat): then the loop is not run.
  bool ended = false;
  QEventLoop loop;
  QObject::connect(&link_, &DeviceLink::operationFinished, &loop,
                   [&](SeatOperation, bool ok, const QString&, const QString& why) {
                     stored = ok;
                     cause = why;
                     ended = true;
                     loop.quit();
                   });
  if (operation == SeatOperation::kRestart)
    link_.Restart();
  else
    link_.Default();
  if (!ended) loop.exec();
  link_.Timer1().stop();
  if (!stored) *error = cause;
  return stored;
}

}  // namespace tremmox::panel
