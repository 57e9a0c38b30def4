#include "api/server_state.h"

namespace tremmox::api {

// Function-local static: created on the first call, with initialisation the language makes
// thread-safe, and shared by every caller.
ServerState& Server() {
  static ServerState state;
  return state;
}

}  // namespace tremmox::api
