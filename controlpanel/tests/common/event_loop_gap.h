// How long the calling thread's event loop went without a turn: a 5 ms
// precise timer notes the longest time between two of its calls, from
// construction until destruction. The panel's tests use it to show that a
// stalled seat never holds up the thread that asks for an exchange.
#ifndef TREMMOX_CONTROLPANEL_TESTS_COMMON_EVENT_LOOP_GAP_H
#define TREMMOX_CONTROLPANEL_TESTS_COMMON_EVENT_LOOP_GAP_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tremmox::panel::test_support {

class EventLoopGap {
 public:
  EventLoopGap() {
    clock_.start();
    tick_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    tick_.start(5);
  }

  // The longest gap in milliseconds so far.
  qint64 Longest() const { return longest_; }

 private:
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace tremmox::panel::test_support

#endif  // TREMMOX_CONTROLPANEL_TESTS_COMMON_EVENT_LOOP_GAP_H
