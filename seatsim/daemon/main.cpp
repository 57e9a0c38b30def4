// tremmox-seatsim: plays one or more virtual seats on a Unix socket for the
// HID services module, the tests and developers without hardware; or, as
// `tremmox-seatsim ctl ...`, controls and queries a running one.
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
#ifdef TREMMOX_SEATSIM_GUI
#include "seatsim/gui/gui_main.h"
#endif

namespace ts = tremmox::seatsim;

namespace {

struct DaemonOptions {
  std::string socket;
  std::string config_file;
  std::vector<std::string> seat_specs;
  bool view = false;
  bool no_view = false;
  bool gui = false;
  bool quiet = false;
  bool unplugged = false;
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

int RunDaemon(const DaemonOptions& o, int argc, char** argv) {
  std::vector<ts::SeatConfig> seats;
  if (!o.config_file.empty()) {
    if (std::string err = ts::LoadSeatConfigFile(o.config_file, &seats); !err.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
      return 2;
    }
  }
  for (const std::string& spec : o.seat_specs) {
    seats.push_back(ts::DefaultSeat(seats.size()));
    if (std::string err = ts::ApplySeatSpec(&seats.back(), spec); !err.empty()) {
      std::fprintf(stderr, "tremmox-seatsim: --seat %s: %s\n", spec.c_str(), err.c_str());
      return 2;
    }
  }
  if (seats.empty()) seats.push_back(ts::DefaultSeat(0));
  if (std::string err = ts::ValidateSeats(seats); !err.empty()) {
    std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
    return 2;
  }

  // Signals arrive through the server's signalfd; block them before any
  // thread starts so that every thread inherits the mask.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string socket = o.socket.empty() ? ts::DefaultSocketPath() : o.socket;
  const bool view = !o.no_view && (o.view || (!o.gui && isatty(STDOUT_FILENO)));
  std::unique_ptr<ts::TerminalView> terminal;
  ts::LogSink log = [&terminal, quiet = o.quiet](const std::string& line) {
    if (terminal) {
      terminal->AddLog(Stamp() + line);
    } else if (!quiet) {
      std::fprintf(stderr, "%s%s\n", Stamp().c_str(), line.c_str());
    }
  };
  ts::Simulator sim(std::move(seats), log);
  ts::Server server(sim);
  if (std::string err = server.Start(socket); !err.empty()) {
    std::fprintf(stderr, "tremmox-seatsim: %s\n", err.c_str());
    return 1;
  }
  if (!o.unplugged) sim.PlugAll();
  sim.Log("serving " + std::to_string(sim.seats().size()) + " seat(s) on " + socket);
  if (view) {
    terminal = std::make_unique<ts::TerminalView>(sim, socket, stdout);
    server.SetTick(50, [&terminal] { terminal->Refresh(); });
  }
  if (o.gui) {
#ifdef TREMMOX_SEATSIM_GUI
    return ts::RunGui(sim, server, argc, argv);
#else
    std::fprintf(stderr, "tremmox-seatsim: built without the Qt window (TREMMOX_BUILD_GUI=OFF)\n");
    return 2;
#endif
  }
  server.Run();
  terminal.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Virtual vibration seats on a Unix socket, for the HID services module and tests"};
  DaemonOptions o;
  app.add_option("--socket", o.socket, "Socket path (default: $TREMMOX_SEATSIM_SOCKET, else "
                                       "$XDG_RUNTIME_DIR/tremmox-seatsim.sock, else "
                                       "/tmp/tremmox-seatsim-<uid>.sock)");
  app.add_option("--config", o.config_file, "Config file with [seat] sections")->check(CLI::ExistingFile);
  app.add_option("--seat", o.seat_specs,
                 "Add a seat: key=value,... with keys name, vendor, product, version, "
                 "input-length, output-length, feature-length, stringN, eeprom, "
                 "restart-delay-ms, frames (repeat for more seats)");
  app.add_flag("--view", o.view, "Live terminal view even when stdout is not a terminal");
  app.add_flag("--no-view", o.no_view, "No terminal view");
  app.add_flag("--gui", o.gui, "Show the seat window (Qt)");
  app.add_flag("--quiet", o.quiet, "No log lines");
  app.add_flag("--unplugged", o.unplugged, "Start with every seat unplugged");
  ts::CtlOptions ctl;
  ts::AddCtlCommand(app, &ctl);
  CLI11_PARSE(app, argc, argv);
  if (ctl.ctl->parsed()) return ts::RunCtl(ctl);
  return RunDaemon(o, argc, argv);
}
