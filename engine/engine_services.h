// What the engine takes from outside: its clock, its periodic timer, the HID
// services table, its diagnostic sink and the process identifier that names
// its mutexes. The process-wide engine wires the real ones
// (SystemServices); tests and benchmarks pass their own, so that time is
// driven, not slept, and the seat is a test double.
#ifndef TREMMOX_ENGINE_ENGINE_SERVICES_H
#define TREMMOX_ENGINE_ENGINE_SERVICES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/hid_api.h"
#include "engine/engine_clock.h"
#include "engine/timer_service.h"

namespace tremmox::engine {

// Receives one line of engine diagnostics (failed or short device writes,
// device recovery). Called on the timer thread and on callers' threads, with
// the device lock held; must not call back into the engine. An empty sink
// drops the lines.
using LogSink = std::function<void(std::string_view)>;

// Sharing of the seat with the user's other processes that play on it
// (platform/seatshare): the folder of the segments and the monotonic clock
// they all read. Absent, the engine writes to the seat alone, as when it is
// the only process.
struct SeatSharing {
  std::string folder;
  std::function<uint64_t()> nowMs;  // milliseconds, one clock for every process
};

struct EngineServices {
  std::unique_ptr<EngineClock> clock;    // required
  std::unique_ptr<TimerService> timers;  // required
  // The HID services; by default an empty table (no seat is ever found).
  device::HidApi hid{device::HidFunctions{}};
  LogSink log;                           // optional
  uint32_t processId = 0;                // fills the mutex names
  std::optional<SeatSharing> sharing;    // optional
};

// The real services: the system-time clock (zero now), platform timers, the
// HID services module bound by name (TREMMOX_HID_MODULE overrides it), the
// current process id, sharing of the seat in platform::SeatShareFolder()
// (none when TREMMOX_SEATSHARE is "off"), and a sink that writes to standard error when
// TREMMOX_ENGINE_TRACE is set to a non-empty value (else none).
EngineServices SystemServices();

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_ENGINE_SERVICES_H
