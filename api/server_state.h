// Process-wide counters of the component server: live interface objects,
// server locks and owner numbers. All change atomically.
#ifndef TREMMOX_API_SERVER_STATE_H
#define TREMMOX_API_SERVER_STATE_H

#include <atomic>
#include <cstdint>

namespace tremmox::api {

struct ServerState {
  // CTremmoxIface objects alive; factories are not counted.
  std::atomic<int32_t> liveObjects{0};
  // Net count of LockServer(TRUE) calls.
  std::atomic<int32_t> serverLocks{0};
  // The last owner number handed out; the first object gets 2.
  std::atomic<int32_t> ownerCounter{1};
};

ServerState& Server();

}  // namespace tremmox::api

#endif  // TREMMOX_API_SERVER_STATE_H
