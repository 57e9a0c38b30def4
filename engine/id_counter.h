// One sequence of identifiers (effects or vibrations). Identifiers start at 1;
// 0 is never handed out. Drawing is an atomic increment; only when the
// sequence reaches kIdWrapFloor does a draw take the wrap lock (the engine's
// effects mutex) and start the sequence again at 2, so that after 0x7FFFFEFF
// come 2, 3, ... Identifiers still in use are not skipped after a wrap.
#ifndef TREMMOX_ENGINE_ID_COUNTER_H
#define TREMMOX_ENGINE_ID_COUNTER_H

#include <atomic>
#include <cstdint>

#include "platform/sync/named_mutex.h"

namespace tremmox::engine {

constexpr uint32_t kIdWrapFloor = 0x7FFFFF00u;

class IdCounter {
 public:
  // `wrapMutex` is borrowed and must outlive the counter.
  explicit IdCounter(platform::NamedMutex& wrapMutex) : wrapMutex_(wrapMutex) {}
  IdCounter(const IdCounter&) = delete;
  IdCounter& operator=(const IdCounter&) = delete;

  // The next identifier, never 0 or 1 after a wrap. Thread-safe. Must not be
  // called with the wrap mutex held (a draw at the wrap takes it).
  uint32_t Draw();

  // Sets the last identifier handed out, so that the next draw gives
  // `value` + 1 (or wraps). For tests that need the wrap.
  void SetLast(uint32_t value) { counter_.store(value); }

 private:
  platform::NamedMutex& wrapMutex_;
  std::atomic<uint32_t> counter_{0};
};

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_ID_COUNTER_H
