// Turns one request of one connection into its reply: decodes the payload,
// checks it, calls the simulator and encodes the answer. No sockets here;
// the server owns those.
#ifndef TREMMOX_SEATSIM_DAEMON_REQUEST_HANDLER_H
#define TREMMOX_SEATSIM_DAEMON_REQUEST_HANDLER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "seatsim/daemon/simulator.h"
#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {

// What a connection has become.
struct Peer {
  enum class Kind { kUnbound, kSession, kSubscriber };
  Kind kind = Kind::kUnbound;
  Seat* seat = nullptr;  // kSession: the seat it opened
  std::string plug_id;   // kSession: the plug it opened
};

struct HandlerResult {
  bool reply = true;   // false: say nothing (the seat is stalled)
  bool quit = false;   // the simulator was asked to stop
  std::vector<uint8_t> message;  // whole reply message, length prefix included
};

// `body` is one whole message body (without its length prefix).
HandlerResult HandleRequest(Simulator& sim, Peer& peer, std::span<const uint8_t> body);

// The reply to a message whose announced length exceeds the limit: EMSGSIZE,
// with the op and seq the body starts with when they are in `head`.
std::vector<uint8_t> OversizeReply(std::span<const uint8_t> head);

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_REQUEST_HANDLER_H
