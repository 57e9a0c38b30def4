// Closes the main window when the process receives SIGTERM or SIGINT, so
// that a session manager, a script or Ctrl+C in a terminal ends the panel the
// same way as its close box: the library object is closed on the way out.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_QUIT_ON_SIGNAL_H
#define TREMMOX_CONTROLPANEL_WINDOW_QUIT_ON_SIGNAL_H

class QWidget;

namespace tremmox::panel {

// Installs the handlers (once per process); the signal is carried to the
// event loop through a pipe and closes `window` there. False when the pipe
// or the handlers cannot be set up (the default actions stay).
bool CloseOnTerminationSignal(QWidget* window);

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_QUIT_ON_SIGNAL_H
