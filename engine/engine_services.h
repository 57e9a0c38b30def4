// What the engine takes from outside: its clock, its diagnostic sink and the
// process identifier that names its mutexes. The process-wide engine wires
// the real ones (SystemServices); tests and benchmarks pass their own, so
// that time is driven, not slept.
#ifndef TREMMOX_ENGINE_ENGINE_SERVICES_H
#define TREMMOX_ENGINE_ENGINE_SERVICES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/engine_clock.h"

namespace tremmox::engine {

// Receives one line of engine diagnostics (failed or short device writes,
// device recovery). May be called on the timer thread; must not call back
// into the engine. An empty sink drops the lines.
using LogSink = std::function<void(std::string_view)>;

struct EngineServices {
  std::unique_ptr<EngineClock> clock;  // required
  LogSink log;                         // optional
  uint32_t processId = 0;              // fills the mutex names
};

// The real clock (system time since now), no sink, the current process id.
EngineServices SystemServices();

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_ENGINE_SERVICES_H
