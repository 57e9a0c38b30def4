// tremmox-seatsim: plays one or more virtual seats on a Unix socket for the
// HID services module, the tests and developers without hardware; or, as
// `tremmox-seatsim ctl ...`, controls and queries a running one.
// Exit status: 0 done, 1 the simulator could not run (socket in use, no
// display for --gui ...), 2 bad arguments or seat configuration.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "seatsim/client/seatsim_client.h"
#include "seatsim/daemon/ctl_command.h"
#include "seatsim/daemon/seat_config.h"
#include "seatsim/daemon/server.h"
#include "seatsim/daemon/simulator.h"
#include "seatsim/daemon/terminal_view.h"
#include "cli/exit_status.h"
#include "cli/path_argument.h"
#include "seatsim/daemon/uhid_seats.h"
#include "cli/unknown_command.h"
#include "cli/version_text.h"
#ifdef TREMMOX_SEATSIM_GUI
#include "seatsim/gui/gui_main.h"
#endif

namespace ts = tremmox::seatsim;

namespace {

// --no-view and --view may both be set; RunDaemon lets --no-view win.
struct DaemonOptions {
  std::string socket;
  std::string config_file;
  std::vector<std::string> seat_specs;
  bool view = false;
  bool no_view = false;
  bool gui = false;
  bool quiet = false;
  bool unplugged = false;
  bool uhid = false;
};

std::string Stamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d.%03ld ", local.tm_hour, local.tm_min, local.tm_sec,
                ts.tv_nsec / 1'000'000);
  return buf;
}

using tremmox::tools::kExitFailed;
using tremmox::tools::kExitUsage;

// Seat order is config file first, then each --seat. Exit codes: a bad configuration gives
// kExitUsage; a missing runtime resource (uhid access, display, socket) gives kExitFailed. argc
// and argv are used only by the GUI session.
int RunDaemon(const DaemonOptions& o, int& argc, char** argv) {
  std::vector<ts::SeatConfig> seats;
  if (!o.config_file.empty()) {
    if (std::string err = ts::LoadSeatConfigFile(o.config_file, &seats); !err.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
      return kExitUsage;
    }
  }
  for (const std::string& spec : o.seat_specs) {
    // Each --seat starts from DefaultSeat for the next index, so it follows any config-file seats,
    // and the spec then overrides keys.
    seats.push_back(ts::DefaultSeat(seats.size()));
    if (std::string err = ts::ApplySeatSpec(&seats.back(), spec); !err.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: --seat %s: %s\n", spec.c_str(), err.c_str());
      return kExitUsage;
    }
  }
  // With neither a config file nor --seat, one default seat is served.
  if (seats.empty()) seats.push_back(ts::DefaultSeat(0));
  bool any_uhid = false;
  for (ts::SeatConfig& seat : seats) {
    // --uhid forces every seat onto uhid; a seat's own configuration can also ask for it, so
    // access is checked once if any seat needs it.
    if (o.uhid) seat.uhid = true;
    any_uhid = any_uhid || seat.uhid;
  }
  if (any_uhid) {
    if (std::string err = ts::CheckUhidAccess(); !err.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
      return kExitFailed;
    }
  }
  if (std::string err = ts::ValidateSeats(seats); !err.empty()) {
    std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
    return kExitUsage;
  }

  // Decided before the window may set XDG_RUNTIME_DIR for Qt.
  const std::string socket = o.socket.empty() ? ts::DefaultSocketPath() : o.socket;

  // Signals arrive through the server's signalfd; block them before any
  // thread starts (Qt's too) so that every thread inherits the mask.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // Blocked for every thread; SIGPIPE is ignored so a write to a vanished client fails with an
  // error instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The window's application comes first: a session without a display ends
  // here, before the socket exists.
#ifdef TREMMOX_SEATSIM_GUI
  std::unique_ptr<ts::GuiSession> gui;
  if (o.gui) {
    std::string err;
    gui = ts::GuiSession::Open(argc, argv, &err);
    if (!gui) {
      std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
      return kExitFailed;
    }
  }
#else
  (void)argc;
  (void)argv;
  if (o.gui) {
    std::fprintf(stderr, "tremmox-seatsim: --gui: this build has no Qt window "
                         "(built with TREMMOX_BUILD_GUI=OFF); run it without --gui\n");
    return kExitUsage;
  }
#endif

  // --no-view overrides all; --view forces the view; otherwise it appears only without --gui and
  // when stdout is a terminal.
  const bool view = !o.no_view && (o.view || (!o.gui && isatty(STDOUT_FILENO)));
  std::unique_ptr<ts::TerminalView> terminal;
  // Captures `terminal` by reference: until the view exists, lines go to stderr unless --quiet;
  // afterwards they go into the view, whatever --quiet says.
  ts::LogSink log = [&terminal, quiet = o.quiet](const std::string& line) {
    if (terminal) {
      terminal->AddLog(Stamp() + line);
    } else if (!quiet) {
      std::fprintf(stderr, "%s%s\n", Stamp().c_str(), line.c_str());
    }
  };
  // Server is built on sim, and UhidSeats on both; locals are destroyed in reverse order when
  // RunDaemon returns.
  ts::Simulator sim(std::move(seats), log);
  ts::Server server(sim);
  ts::UhidSeats uhid(sim, server);
  // A failed Start ends here before any seat is plugged.
  if (std::string err = server.Start(socket); !err.empty()) {
    std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
    return kExitFailed;
  }
  // Under --unplugged, seats stay out until a `ctl plug`.
  if (!o.unplugged) sim.PlugAll();
  sim.Log("serving " + std::to_string(sim.seats().size()) + " seat(s) on " + socket);
  if (view) {
    terminal = std::make_unique<ts::TerminalView>(sim, socket, stdout);
    // The view is redrawn from the server's tick, on the thread running server.Run.
    server.SetTick(50, [&terminal] { terminal->Refresh(); });
  }
#ifdef TREMMOX_SEATSIM_GUI
  // With a window, its own loop replaces server.Run and its result becomes the exit code.
  if (gui) return gui->Run(sim, server, socket);
#endif
  server.Run();
  // Destroys the view explicitly before the simulator it was built on; declared before sim, it
  // would otherwise outlive it.
  terminal.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Virtual vibration seats on a Unix socket, for the HID services module and tests.\n"
               "Exit status: 0 done, 1 the simulator could not run (socket in use, no display "
               "for --gui) or a ctl call failed, 2 bad arguments or seat configuration."};
  DaemonOptions o;
  // A path given is used as given: an empty one would quietly mean the
  // default socket, and a file or a FIFO is no socket.
  const CLI::Validator socketPath(
      [](const std::string& path) { return tremmox::tools::RefuseSocket(path); }, "PATH");
  app.add_option("--socket", o.socket, "Socket path (default: $TREMMOX_SEATSIM_SOCKET, else "
                                       "$XDG_RUNTIME_DIR/tremmox-seatsim.sock, else "
                                       "/tmp/tremmox-seatsim-<uid>.sock)")
      ->check(socketPath);
  // The config path is first checked with RefuseFile; ReadProblem runs only when that raised
  // nothing.
  app.add_option("--config", o.config_file, "Config file with [seat] sections")
      ->check(CLI::Validator(
          [](const std::string& path) {
            const std::string refused = tremmox::tools::RefuseFile(path);
            return refused.empty() ? tremmox::tools::ReadProblem(path) : refused;
          },
          "FILE"));
  app.add_option("--seat", o.seat_specs,
                 "Add a seat: key=value,... with keys name, vendor, product, version, "
                 "input-length, output-length, feature-length, stringN, eeprom, "
                 "restart-delay-ms, frames (repeat for more seats)");
  app.add_flag("--view", o.view, "Live terminal view even when stdout is not a terminal");
  app.add_flag("--no-view", o.no_view, "No terminal view");
  app.add_flag("--gui", o.gui, "Show the seat window (Qt)");
  app.add_flag("--quiet", o.quiet, "No log lines");
  app.add_flag("--unplugged", o.unplugged, "Start with every seat unplugged");
  app.add_flag("--uhid", o.uhid, "Present every seat to the kernel through /dev/uhid (a hidraw "
                                 "node, as a real seat) instead of on the socket; needs root or "
                                 "read-write access to /dev/uhid");
  ts::CtlOptions ctl;
  ts::AddCtlCommand(app, &ctl);
  app.set_version_flag("--version", tremmox::tools::VersionText("tremmox-seatsim"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Unknown subcommands and options get a one-line message and exit 2. Other parse outcomes,
    // including --help and --version, go through app.exit, where 0 stays 0 and anything else
    // becomes 2.
    if (const std::string unknown = tremmox::tools::UnknownCommandMessage(app); !unknown.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: %s\nRun with --help for more information.\n",
                   unknown.c_str());
      return kExitUsage;
    }
    if (const std::string unknown = tremmox::tools::UnknownOptionMessage(app); !unknown.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: %s\nRun with --help for more information.\n",
                   unknown.c_str());
      return kExitUsage;
    }
    return app.exit(e) == 0 ? 0 : kExitUsage;
  }
  // When `ctl` was given, only RunCtl runs and the daemon's flags are not used.
  if (ctl.ctl->parsed()) return ts::RunCtl(ctl);
  return RunDaemon(o, argc, argv);
}
