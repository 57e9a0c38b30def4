/*
 * Turns the system time elapsed since construction into the engine's wrapping millisecond reading.
 */
#include "engine/engine_clock.h"

#include "platform/system/system_info.h"

namespace tremmox::engine {

SystemEngineClock::SystemEngineClock() : start_(platform::SystemTimeAsFileTime()) {}

int32_t SystemEngineClock::NowMs() {
  const int64_t elapsed =
      static_cast<int64_t>(platform::SystemTimeAsFileTime() - start_) / 10000;
  // Keeping only the low 32 bits makes the reading wrap.
  return static_cast<int32_t>(static_cast<uint32_t>(elapsed));
}

}  // namespace tremmox::engine
