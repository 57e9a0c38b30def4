/*
 * Builds the `ctl` subcommand tree and runs whichever leaf was parsed against a running simulator
 * through ControlClient. AddCtlCommand binds every option into one CtlOptions, and each leaf's
 * callback records its own name in `chosen`. RunCtl then resolves the socket and handles `wait`
 * with its own retry loop. For every other leaf it connects once and dispatches on `chosen`. Call
 * results are errno values, reworded for seats by ErrorText; a failed call exits 1 and an unknown
 * fault name exits 2.
 */
#include "seatsim/daemon/ctl_command.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "seatsim/client/seatsim_client.h"
#include "seatsim/daemon/simulator.h"
#include "cli/path_argument.h"

namespace tremmox::seatsim {


namespace {

// The simulator's answers in words that fit a seat.
const char* ErrorText(int err) {
  // Maps the errno values a call returns to seat wording; any code not listed falls back to
  // strerror.
  switch (err) {
    case ENOENT: return "no such seat";
    case EALREADY: return "the seat is already in that state";
    case ETIMEDOUT: return "the simulator did not answer in time";
    case ENODEV: return "the simulator has gone";
    case ECONNREFUSED: return "no simulator is listening there";
    default: return std::strerror(err);
  }
}

// Always returns 1, so callers can `return Fail(...)` as the ctl exit status.
int Fail(const std::string& what, int err) {
  std::fprintf(stderr, "tremmox-seatsim ctl: %s: %s\n", what.c_str(), ErrorText(err));
  return 1;
}

void PrintSeat(const SeatInfo& s) {
  // Fixed-width columns keep `list` rows aligned; an unplugged seat shows "(not plugged)" where
  // its plug id would be.
  std::printf("%-10s %-28s %04X:%04X fw %04X  out %u  feature %u  in %u\n", s.name.c_str(),
              s.plugged ? s.plug_id.c_str() : "(not plugged)", s.attributes.vendor,
              s.attributes.product, s.attributes.version, s.caps.output, s.caps.feature, s.caps.input);
}

// Each byte becomes two uppercase hex digits and a space; the 4-byte buffer holds "FF " plus the
// terminator. The last space is dropped, so {0x01, 0xAB} gives "01 AB" and an empty vector gives
// "".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof(b), "%02X ", v);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Retries Connect and ListSeats with a fresh client each round, so a simulator that starts later
// is still found. The deadline is wait_s on the monotonic clock, e.g. 10 s adds 10e9 ns. With
// wait_s 0 exactly one attempt is made.
int Wait(CtlOptions& o) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(o.wait_s * 1e9);
  for (;;) {
    std::unique_ptr<ControlClient> client;
    std::vector<SeatInfo> seats;
    int err = ControlClient::Connect(o.socket, o.timeout_ms, &client);
    if (err == 0) err = client->ListSeats(&seats);
    if (err == 0) return 0;
    if (MonotonicNs() >= deadline) {
      std::fprintf(stderr, "tremmox-seatsim ctl: no simulator answered at %s within %g s\n",
                   o.socket.c_str(), o.wait_s);
      return 1;
    }
    // poll with no descriptors is only a 50 ms pause between attempts.
    poll(nullptr, 0, 50);
  }
}

}  // namespace

void AddCtlCommand(CLI::App& app, CtlOptions* o) {
  CLI::App* ctl = app.add_subcommand("ctl", "Control a running simulator and query it");
  o->ctl = ctl;
  // A positive count makes exactly one leaf required, so `chosen` is always set when RunCtl runs.
  ctl->require_subcommand(1);
  // As the daemon's --socket: an empty path is refused, never the default.
  ctl->add_option("--socket", o->socket, "Socket of the simulator (default: as the daemon's)")
      ->check(CLI::Validator(
          [](const std::string& path) { return tremmox::tools::RefuseSocket(path); }, "PATH"));
  ctl->add_option("--timeout-ms", o->timeout_ms, "Time-out of each call")->check(CLI::Range(1, 600000));

  // Registers a leaf whose callback stores its name; RunCtl compares `chosen` against these same
  // literals, so a renamed leaf must be renamed there too.
  auto named = [&](const char* name, const char* what) {
    CLI::App* c = ctl->add_subcommand(name, what);
    c->callback([o, name] { o->chosen = name; });
    return c;
  };
  named("list", "List the seats");
  named("wait", "Wait until the simulator answers (exit 1 on time-out)")
      ->add_option("--seconds", o->wait_s, "How long to wait")->check(CLI::Range(0.0, 3600.0));
  named("plug", "Plug a seat in (under a new plug identifier)")->add_option("seat", o->seat)->required();
  named("unplug", "Unplug a seat")->add_option("seat", o->seat)->required();
  CLI::App* restart = named("restart", "Make a seat leave and come back as a new device");
  restart->add_option("seat", o->seat)->required();
  // Left unset, delay_ms keeps 0xFFFFFFFF and goes unchanged to Restart.
  restart->add_option("--delay-ms", o->delay_ms, "Time away (default: the seat's own)");
  CLI::App* fault = named("fault", "Switch a fault on or off: fail-writes, short-writes, no-answer, "
                                   "wrong-marker, wrong-crc, oversize, stall, unplug, drop-writes, "
                                   "short-length");
  fault->add_option("seat", o->seat)->required();
  fault->add_option("fault", o->fault)->required();
  fault->add_flag("--off", o->off, "Switch it off");
  // The default count 0 is passed as-is in the fault request.
  fault->add_option("--count", o->count, "Only for this many operations (default: until cleared)");
  named("clear-faults", "Switch every fault of a seat off")->add_option("seat", o->seat)->required();
  CLI::App* frames = named("frames", "Print recorded frames");
  frames->add_option("seat", o->seat)->required();
  frames->add_option("--from", o->from, "First sequence number");
  frames->add_option("--max", o->max, "At most this many");
  named("state", "Print a seat's parameter block, counters and faults")->add_option("seat", o->seat)->required();
  named("quit", "Stop the simulator");
}

int RunCtl(CtlOptions& o) {
  if (o.socket.empty()) o.socket = DefaultSocketPath();
  // `wait` is handled before the single Connect below because it must survive failed connections.
  if (o.chosen == "wait") return Wait(o);

  std::unique_ptr<ControlClient> client;
  // ENOENT is worded here as a missing socket, since ErrorText would call it a missing seat.
  if (const int err = ControlClient::Connect(o.socket, o.timeout_ms, &client)) {
    std::fprintf(stderr, "tremmox-seatsim ctl: cannot reach the simulator at %s: %s\n",
                 o.socket.c_str(), err == ENOENT ? "no such socket" : ErrorText(err));
    return 1;
  }
  int err = 0;
  if (o.chosen == "list") {
    std::vector<SeatInfo> seats;
    if ((err = client->ListSeats(&seats)) == 0) {
      for (const SeatInfo& s : seats) PrintSeat(s);
    }
  } else if (o.chosen == "plug") {
    err = client->Plug(o.seat);
  } else if (o.chosen == "unplug") {
    err = client->Unplug(o.seat);
  } else if (o.chosen == "restart") {
    err = client->Restart(o.seat, o.delay_ms);
  } else if (o.chosen == "fault") {
    // An unknown fault name stops before any call, as a usage error with exit 2.
    const auto f = protocol::FaultFromName(o.fault);
    if (!f) {
      std::fprintf(stderr, "tremmox-seatsim ctl: unknown fault \"%s\"\n", o.fault.c_str());
      return 2;
    }
    // --off turns the request's on/off field to false; the count is passed along as given.
    err = client->SetFault(o.seat, {*f, !o.off, o.count});
  } else if (o.chosen == "clear-faults") {
    err = client->ClearFaults(o.seat);
  } else if (o.chosen == "frames") {
    FramesPage page;
    if ((err = client->QueryFrames(o.seat, o.from, o.max, &page)) == 0) {
      for (const FrameRecord& f : page.frames) {
        // time_ns is split into seconds and nine nanosecond digits, e.g. 1500000000 prints
        // "1.500000000".
        std::printf("%llu %llu.%09llu len %u", static_cast<unsigned long long>(f.seq),
                    static_cast<unsigned long long>(f.time_ns / 1'000'000'000),
                    static_cast<unsigned long long>(f.time_ns % 1'000'000'000), f.length);
        // Only deciphered records carry plain zone values; shorter ones print a note instead.
        if (f.deciphered) {
          std::printf(" zones %u %u %u %u %u %u\n", f.Zone(1), f.Zone(2), f.Zone(3), f.Zone(4),
                      f.Zone(5), f.Zone(6));
        } else {
          std::printf(" (too short to decipher)\n");
        }
      }
      // `next` is the sequence number to pass as --from for the following page; `oldest` is the
      // earliest one still held.
      std::printf("next %llu oldest %llu\n", static_cast<unsigned long long>(page.next_seq),
                  static_cast<unsigned long long>(page.oldest_seq));
    }
  } else if (o.chosen == "state") {
    SeatState s;
    if ((err = client->GetSeatState(o.seat, &s)) == 0) {
      PrintSeat(s.info);
      std::printf("block      %s\n", Hex(s.block).c_str());
      std::printf("test block %s\n", s.test_block.empty() ? "(none)" : Hex(s.test_block).c_str());
      const SeatCounters& c = s.counters;
      std::printf("frames %llu  writes failed %llu  saved %llu  tested %llu  crc errors %llu  "
                  "refused %llu  restarts %llu  defaults %llu\n",
                  static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.writes_failed),
                  static_cast<unsigned long long>(c.blocks_saved), static_cast<unsigned long long>(c.blocks_tested),
                  static_cast<unsigned long long>(c.crc_errors), static_cast<unsigned long long>(c.blocks_refused),
                  static_cast<unsigned long long>(c.restarts), static_cast<unsigned long long>(c.defaults));
      for (const ActiveFault& f : s.faults) {
        // A remaining count of 0 prints the name alone; otherwise " (N left)" follows.
        std::printf("fault %s%s\n", std::string(protocol::FaultName(f.fault)).c_str(),
                    f.remaining ? (" (" + std::to_string(f.remaining) + " left)").c_str() : "");
      }
    }
  } else if (o.chosen == "quit") {
    err = client->Quit();
  }
  // The message names the leaf and, when given, the seat, e.g. "unplug seat2: no such seat".
  if (err != 0) return Fail(o.chosen + (o.seat.empty() ? "" : " " + o.seat), err);
  return 0;
}

}  // namespace tremmox::seatsim
