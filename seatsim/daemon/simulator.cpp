/*
 * Keeps the seats and drives their plug life cycle. Plug, Unplug and Restart change a seat's state
 * and report each change through Emit: first to the log, then to the plug observer, then to the
 * event sink. Restart sets a seat's return_at_ns; the loop asks NextDeadline how long to wait and
 * calls RunDue, which plugs back every seat whose time has come. Plug identifiers join the seat
 * name, a per-run random tag and a running counter, so each arrival in a run gets a new one.
 */
#include "seatsim/daemon/simulator.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tremmox::seatsim {

namespace proto = protocol;

// CLOCK_MONOTONIC is unaffected by wall-clock changes, so the deadlines built on it stay
// consistent.
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

Simulator::Simulator(std::vector<SeatConfig> configs, LogSink log) : log_(std::move(log)) {
  uint32_t r = 0;
  // If getrandom cannot give 4 bytes without blocking, the clock and the pid are mixed instead.
  if (getrandom(&r, sizeof(r), GRND_NONBLOCK) != sizeof(r)) {
    r = static_cast<uint32_t>(MonotonicNs()) ^ static_cast<uint32_t>(getpid());
  }
  // Eight hex digits plus the terminating zero.
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", r);
  instance_ = hex;
  for (SeatConfig& c : configs) seats_.push_back(std::make_unique<Seat>(std::move(c), log_));
}

Seat* Simulator::Find(std::string_view name_or_plug) {
  for (auto& s : seats_) {
    if (s->name() == name_or_plug) return s.get();
  }
  return FindPlug(name_or_plug);
}

Seat* Simulator::FindPlug(std::string_view plug_id) {
  if (plug_id.empty()) return nullptr;
  for (auto& s : seats_) {
    if (s->plugged() && !s->config().uhid && s->plug_id() == plug_id) return s.get();
  }
  return nullptr;
}

std::string Simulator::NewPlugId(const Seat& seat) {
  // The counter is shared by all seats and pre-incremented, so the first arrival of a run ends in
  // "-1" and the third in "-3", whichever seats they belong to.
  return seat.name() + "-" + instance_ + "-" + std::to_string(++plug_counter_);
}

void Simulator::Emit(proto::PlugKind kind, Seat& seat) {
  Log(seat.name() + (kind == proto::PlugKind::kArrived ? ": plugged in as " : ": left, was ") +
      seat.plug_id());
  if (observer_) observer_(seat, kind == proto::PlugKind::kArrived);
  // A uhid seat reaches programs through the kernel, not the socket.
  if (events_ && !seat.config().uhid) events_({kind, seat.name(), seat.plug_id()});
}

int Simulator::Plug(Seat& seat) {
  if (seat.plugged()) return EALREADY;
  seat.PlugIn(NewPlugId(seat));
  Emit(proto::PlugKind::kArrived, seat);
  return 0;
}

int Simulator::Unplug(Seat& seat) {
  const bool was_returning = seat.return_at_ns.has_value();
  seat.return_at_ns.reset();
  // For a seat that was unplugged but waiting to return, cancelling that return counts as success.
  if (!seat.plugged()) return was_returning ? 0 : EALREADY;
  seat.Unplug();
  Emit(proto::PlugKind::kRemoved, seat);
  return 0;
}

void Simulator::Restart(Seat& seat, uint32_t delay_ms) {
  if (seat.plugged()) {
    seat.Unplug();
    Emit(proto::PlugKind::kRemoved, seat);
  }
  // The deadline is set even when the seat was already unplugged; a later Restart replaces an
  // earlier deadline.
  seat.return_at_ns = MonotonicNs() + int64_t{delay_ms} * 1'000'000;
}

void Simulator::PlugAll() {
  for (auto& s : seats_) Plug(*s);
}

std::optional<int64_t> Simulator::NextDeadline() const {
  std::optional<int64_t> next;
  for (const auto& s : seats_) {
    if (s->return_at_ns && (!next || *s->return_at_ns < *next)) next = s->return_at_ns;
  }
  return next;
}

void Simulator::RunDue(int64_t now_ns) {
  for (auto& s : seats_) {
    if (s->return_at_ns && *s->return_at_ns <= now_ns) {
      // The deadline is cleared before Plug so the seat is not due again; Plug's EALREADY for a
      // seat already plugged is ignored.
      s->return_at_ns.reset();
      Plug(*s);
    }
  }
}

std::vector<proto::SeatInfo> Simulator::List() const {
  std::vector<proto::SeatInfo> list;
  for (const auto& s : seats_) {
    if (!s->config().uhid) list.push_back(s->Info());
  }
  return list;
}

}  // namespace tremmox::seatsim
