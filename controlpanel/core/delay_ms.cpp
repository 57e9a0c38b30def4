/*
 * Waits the given milliseconds in a local event loop, so events keep running meanwhile; zero
 * returns at once, and longer waits are clamped to the int range.
 */
#include <QEventLoop>
#include <QTimer>

#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {

void DelayMs(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(static_cast<int>(milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu : milliseconds));
  loop.exec();
}

}  // namespace tremmox::panel
