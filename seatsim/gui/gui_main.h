// Runs the seat window: the server loop moves to a thread of its own, the
// window runs on the main thread and reads the seats' recorders. Closing the
// window stops the server; a server that stops (quit request, SIGINT,
// SIGTERM) closes the window. Returns the process exit code.
#ifndef TREMMOX_SEATSIM_GUI_GUI_MAIN_H
#define TREMMOX_SEATSIM_GUI_GUI_MAIN_H

#include "seatsim/daemon/server.h"
#include "seatsim/daemon/simulator.h"

namespace tremmox::seatsim {

int RunGui(Simulator& sim, Server& server, int argc, char** argv);

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_GUI_MAIN_H
