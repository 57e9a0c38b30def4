// The simulator's seats and what happens to them over time: plugging,
// unplugging, restarts that bring a seat back after a delay under a new plug
// identifier, and the plug events that go out to subscribers. Owns the seats.
// Used on the loop thread only, except seats() for the views (see Seat).
#ifndef TREMMOX_SEATSIM_DAEMON_SIMULATOR_H
#define TREMMOX_SEATSIM_DAEMON_SIMULATOR_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seatsim/daemon/seat.h"
#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {

class Simulator {
 public:
  using EventSink = std::function<void(const protocol::PlugEvent&)>;
  // Told of every arrival (true) and departure (false), before the event
  // goes out; the uhid transport creates and destroys kernel devices here.
  using PlugObserver = std::function<void(Seat&, bool arrived)>;

  Simulator(std::vector<SeatConfig> configs, LogSink log);

  void SetEventSink(EventSink sink) { events_ = std::move(sink); }
  void SetPlugObserver(PlugObserver observer) { observer_ = std::move(observer); }
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

  // By name, or by the current plug identifier of a plugged seat.
  Seat* Find(std::string_view name_or_plug);
  // The plugged socket seat whose current plug identifier this is.
  Seat* FindPlug(std::string_view plug_id);

  // Plug: EALREADY when plugged; a pending return is cancelled.
  int Plug(Seat& seat);
  // Unplug: EALREADY when not plugged; a pending return is cancelled.
  int Unplug(Seat& seat);
  // Leaves now (if plugged) and comes back after delay_ms.
  void Restart(Seat& seat, uint32_t delay_ms);
  void PlugAll();

  // The earliest pending return (CLOCK_MONOTONIC ns), if any.
  std::optional<int64_t> NextDeadline() const;
  // Brings back the seats whose return time has come.
  void RunDue(int64_t now_ns);

  // The seats offered on the socket (uhid seats are the kernel's).
  std::vector<protocol::SeatInfo> List() const;
  const std::vector<std::unique_ptr<Seat>>& seats() const { return seats_; }

 private:
  std::string NewPlugId(const Seat& seat);
  void Emit(protocol::PlugKind kind, Seat& seat);

  std::vector<std::unique_ptr<Seat>> seats_;
  LogSink log_;
  EventSink events_;
  PlugObserver observer_;
  std::string instance_;  // distinguishes plug identifiers of separate runs
  uint64_t plug_counter_ = 0;
};

int64_t MonotonicNs();

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_SIMULATOR_H
