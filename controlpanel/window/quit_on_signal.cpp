/*
 * Turns SIGTERM and SIGINT into closing the given window: the handler only writes a byte into a
 * pipe, and a notifier on the read end, running in the event loop, drains the pipe and closes the
 * window there.
 */
#include "controlpanel/window/quit_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

namespace tremmox::panel {

namespace {

// -1 means not installed yet; a second call sees the read end and returns false.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe already carries a request.
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

}  // namespace

bool CloseOnTerminationSignal(QWidget* window) {
  if (g_pipe[0] >= 0) return false;
  // Non-blocking, so the handler's write never blocks on a full pipe and the drain loop ends once
  // the pipe is empty.
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char drain[16];
    while (read(g_pipe[0], drain, sizeof drain) > 0) {
    }
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts system calls the signal interrupts instead of failing them.
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace tremmox::panel
