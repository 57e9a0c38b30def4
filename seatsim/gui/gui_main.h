// The seat window's start and run. Open makes the Qt application before the
// simulator's socket exists, so that a session without a usable display
// ends with a message and status 1 instead of an abort (and leaves no
// socket behind). Run moves the server loop to a thread of its own and runs
// the window on the main thread, reading the seats' recorders. Closing the
// window stops the server; a server that stops (quit request, SIGINT,
// SIGTERM) closes the window.
#ifndef TREMMOX_SEATSIM_GUI_GUI_MAIN_H
#define TREMMOX_SEATSIM_GUI_GUI_MAIN_H

#include <memory>
#include <string>

#include "seatsim/daemon/server.h"
#include "seatsim/daemon/simulator.h"

class QApplication;

namespace tremmox::seatsim {

class GuiSession {
 public:
  // Null, with the reason and what to do in *error, when no window can be
  // shown: no display in the environment, or one Qt cannot connect to.
  // `argc` must outlive the session.
  static std::unique_ptr<GuiSession> Open(int& argc, char** argv, std::string* error);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // Shows the window of `sim`, whose socket `server` serves, until either
  // ends. `socket` is shown in the window's title. Returns the exit status.
  int Run(Simulator& sim, Server& server, const std::string& socket);

 private:
  explicit GuiSession(std::unique_ptr<QApplication> app);
  std::unique_ptr<QApplication> app_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_GUI_MAIN_H
