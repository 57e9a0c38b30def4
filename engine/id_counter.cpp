#include "engine/id_counter.h"

#include <mutex>

namespace tremmox::engine {

uint32_t IdCounter::Draw() {
  const uint32_t drawn = counter_.fetch_add(1) + 1;
  if (drawn < kIdWrapFloor) return drawn;

  // At the wrap: read again under the lock and store the successor, or 2
  // when the sequence is at or past the floor. The exchange is a
  // compare-and-swap, so that an increment made meanwhile by a thread that
  // did not reach the floor is never handed out a second time.
  std::lock_guard lock(wrapMutex_);
  uint32_t seen = counter_.load();
  uint32_t next;
  do {
    next = seen < kIdWrapFloor ? seen + 1 : 2;
  } while (!counter_.compare_exchange_weak(seen, next));
  return next;
}

}  // namespace tremmox::engine
