/*
 * Turns one request body into one reply message. HandleRequest parses the header and rejects
 * replies and unknown ops, then Dispatch routes by op. Connection ops (list, open, subscribe,
 * quit) are answered inline and may rebind the Peer. Report ops go to SessionOp, which needs an
 * opened seat that is still plugged under the same plug id. Seat-naming control ops go to
 * ControlOp, which decodes the payload and then looks the seat up by name. Each path yields a
 * Reply, which HandleRequest frames with the request's op and seq.
 */
#include "seatsim/daemon/request_handler.h"

#include <cerrno>

namespace tremmox::seatsim {

namespace proto = protocol;
using proto::Op;

namespace {

// Outcome of one op: `error` is an errno value (0 for success), `payload` is sent only when
// `error` is 0, `silent` suppresses the reply entirely, and `quit` is handed on to HandlerResult.
struct Reply {
  int error = 0;
  std::vector<uint8_t> payload;
  bool silent = false;
  bool quit = false;
};

// Also used to pass a simulator return code straight through, as for Plug and Unplug, so Error(0)
// is a success with an empty payload.
Reply Error(int e) {
  Reply r;
  r.error = e;
  return r;
}

// The encoder writes directly into the reply's own payload buffer, so the reference-capturing
// lambdas below only need to live for this call.
template <typename EncodeFn>
Reply Payload(EncodeFn&& encode) {
  Reply r;
  proto::Writer w(&r.payload);
  encode(w);
  return r;
}

// A session's seat, or the reason it cannot be used.
int SessionSeat(Simulator& sim, Peer& peer, Seat** seat) {
  // Comparing plug ids means that after an unplug and a replug under a new id, an old session gets
  // ENODEV instead of reaching the new plug.
  if (peer.kind != Peer::Kind::kSession) return EBADF;
  if (!peer.seat->plugged() || peer.seat->plug_id() != peer.plug_id) return ENODEV;
  *seat = peer.seat;
  return 0;
}

Reply SessionOp(Simulator& sim, Peer& peer, Op op, std::span<const uint8_t> payload) {
  Seat* seat = nullptr;
  if (const int err = SessionSeat(sim, peer, &seat)) return Error(err);
  // The stall fault is checked before any decoding, so a stalled seat swallows even malformed
  // requests, and HandleRequest sends nothing back.
  if (seat->TakeFault(proto::Fault::kStall)) {
    Reply r;
    r.silent = true;
    return r;
  }
  // Only feature ops consume the unplug fault; because it counts down, with count N the first N
  // feature reports are answered normally.
  if ((op == Op::kSetFeature || op == Op::kGetFeature) && seat->TakeUnplugFault()) {
    sim.Log(seat->name() + ": unplugged in the middle of a feature exchange (fault)");
    sim.Unplug(*seat);
    return Error(ENODEV);
  }
  switch (op) {
    case Op::kWrite: {
      std::vector<uint8_t> report;
      // An empty report is refused here, before Seat::Write reads report[0].
      if (!proto::DecodeBytes(payload, &report) || report.empty()) return Error(EBADMSG);
      uint32_t taken = 0;
      if (const int err = seat->Write(report, static_cast<uint64_t>(MonotonicNs()), &taken)) {
        return Error(err);
      }
      // `taken` is one less than the report size when the short-writes fault fires.
      return Payload([&](proto::Writer& w) { proto::EncodeU32(w, taken); });
    }
    case Op::kGetAttributes:
      if (!payload.empty()) return Error(EBADMSG);
      return Payload([&](proto::Writer& w) { proto::EncodeAttributes(w, seat->Info().attributes); });
    case Op::kGetCaps:
      if (!payload.empty()) return Error(EBADMSG);
      return Payload([&](proto::Writer& w) { proto::EncodeCaps(w, seat->Info().caps); });
    case Op::kGetString: {
      uint32_t index = 0;
      if (!proto::DecodeU32(payload, &index)) return Error(EBADMSG);
      std::u16string text;
      if (const int err = seat->GetString(index, &text)) return Error(err);
      return Payload([&](proto::Writer& w) { proto::EncodeUnits(w, text); });
    }
    case Op::kSetFeature: {
      std::vector<uint8_t> report;
      if (!proto::DecodeBytes(payload, &report)) return Error(EBADMSG);
      ParamDevice::Event event = ParamDevice::Event::kNone;
      // Seat::SetFeature takes milliseconds, whereas Write above takes nanoseconds.
      if (const int err = seat->SetFeature(report, MonotonicNs() / 1'000'000, &event)) {
        return Error(err);
      }
      // The seat acknowledges the report, then resets: it leaves the bus.
      if (event == ParamDevice::Event::kRestart || event == ParamDevice::Event::kDefault) {
        sim.Log(seat->name() + (event == ParamDevice::Event::kRestart ? ": restart command"
                                                                      : ": defaults command"));
        // The restart counter is not bumped here, because Seat::SetFeature has already counted the
        // restart or defaults event.
        sim.Restart(*seat, seat->config().restart_delay_ms);
      }
      return Reply{};
    }
    case Op::kGetFeature: {
      uint32_t length = 0;
      if (!proto::DecodeU32(payload, &length)) return Error(EBADMSG);
      std::vector<uint8_t> report;
      // The length comes from the client; Seat::GetFeature refuses values below feature_length or
      // above kMaxReport.
      if (const int err = seat->GetFeature(length, &report)) return Error(err);
      return Payload([&](proto::Writer& w) { proto::EncodeBytes(w, report); });
    }
    default:
      return Error(EBADMSG);
  }
}

// Control operations that name a seat.
Reply ControlOp(Simulator& sim, Op op, std::span<const uint8_t> payload) {
  // Decoding happens before lookup, so a bad payload naming an unknown seat gets EBADMSG, not
  // ENOENT. Ops without a case here carry only the seat name as text.
  std::string name;
  uint32_t delay = 0;
  proto::FaultSetting fault;
  proto::FramesQuery query;
  bool ok = false;
  switch (op) {
    case Op::kRestart:
      ok = proto::DecodeRestart(payload, &name, &delay);
      break;
    case Op::kSetFault:
      ok = proto::DecodeSetFault(payload, &name, &fault);
      break;
    case Op::kQueryFrames:
      ok = proto::DecodeFramesQuery(payload, &query);
      name = query.seat;
      break;
    default:
      ok = proto::DecodeText(payload, &name);
      break;
  }
  if (!ok) return Error(EBADMSG);
  Seat* seat = sim.Find(name);
  if (seat == nullptr) return Error(ENOENT);

  switch (op) {
    case Op::kPlug:
      return Error(sim.Plug(*seat));
    case Op::kUnplug:
      return Error(sim.Unplug(*seat));
    case Op::kRestart:
      // Counted here because this path does not go through Seat::SetFeature, which counts
      // feature-triggered restarts.
      ++seat->counters().restarts;
      // The kSeatDefaultDelay value selects the seat's configured delay; any other value is used
      // as given.
      sim.Restart(*seat, delay == proto::kSeatDefaultDelay ? seat->config().restart_delay_ms : delay);
      return Reply{};
    case Op::kSetFault:
      // The log mentions a count only for a fault turned on with a nonzero count.
      seat->SetFault(fault);
      sim.Log(seat->name() + ": fault " + std::string(proto::FaultName(fault.fault)) +
              (fault.on ? " on" : " off") +
              (fault.on && fault.count ? " for " + std::to_string(fault.count) : std::string()));
      return Reply{};
    case Op::kClearFaults:
      seat->ClearFaults();
      sim.Log(seat->name() + ": faults cleared");
      return Reply{};
    case Op::kQueryFrames: {
      // Keep the page within one message.
      const size_t fit = (proto::kMaxBody - 64) / proto::kFrameRecordBytes;
      // The client's `max` is capped so that the encoded page, at kFrameRecordBytes per record,
      // stays within kMaxBody.
      const size_t max = std::min<size_t>(query.max, fit);
      const proto::FramesPage page = seat->recorder().Query(query.from_seq, max);
      return Payload([&](proto::Writer& w) { proto::EncodeFramesPage(w, page); });
    }
    case Op::kSeatState:
      return Payload([&](proto::Writer& w) { proto::EncodeSeatState(w, seat->State()); });
    default:
      return Error(EBADMSG);
  }
}

Reply Dispatch(Simulator& sim, Peer& peer, Op op, std::span<const uint8_t> payload) {
  switch (op) {
    case Op::kListSeats:
      if (!payload.empty()) return Error(EBADMSG);
      return Payload([&](proto::Writer& w) { proto::EncodeSeatList(w, sim.List()); });
    case Op::kOpen: {
      // A connection binds only once: Open and Subscribe on an already bound peer fail with
      // EISCONN.
      if (peer.kind != Peer::Kind::kUnbound) return Error(EISCONN);
      std::string plug;
      if (!proto::DecodeText(payload, &plug)) return Error(EBADMSG);
      // Sessions are opened by plug id rather than seat name, and the id is kept so that
      // SessionSeat can detect a replug.
      Seat* seat = sim.FindPlug(plug);
      if (seat == nullptr) return Error(ENOENT);
      peer.kind = Peer::Kind::kSession;
      peer.seat = seat;
      peer.plug_id = plug;
      return Reply{};
    }
    case Op::kSubscribe:
      if (peer.kind != Peer::Kind::kUnbound) return Error(EISCONN);
      if (!payload.empty()) return Error(EBADMSG);
      peer.kind = Peer::Kind::kSubscriber;
      return Reply{};
    case Op::kWrite:
    case Op::kGetAttributes:
    case Op::kGetCaps:
    case Op::kGetString:
    case Op::kSetFeature:
    case Op::kGetFeature:
      return SessionOp(sim, peer, op, payload);
    case Op::kQuit: {
      if (!payload.empty()) return Error(EBADMSG);
      Reply r;
      r.quit = true;
      return r;
    }
    case Op::kPlug:
    case Op::kUnplug:
    case Op::kRestart:
    case Op::kSetFault:
    case Op::kClearFaults:
    case Op::kQueryFrames:
    case Op::kSeatState:
      return ControlOp(sim, op, payload);
    case Op::kEvent:
      // kEvent is not a request; it falls through to EBADMSG.
      break;
  }
  return Error(EBADMSG);
}

}  // namespace

HandlerResult HandleRequest(Simulator& sim, Peer& peer, std::span<const uint8_t> body) {
  HandlerResult result;
  proto::Header header;
  std::span<const uint8_t> payload;
  Reply reply;
  if (!proto::ParseBody(body, &header, &payload)) {
    reply = Error(EBADMSG);
  } else if ((header.op & proto::kReplyBit) || !proto::IsKnownOp(header.op)) {
    reply = Error(EBADMSG);
  } else {
    reply = Dispatch(sim, peer, static_cast<Op>(header.op), payload);
  }
  if (reply.silent) {
    // A silent reply leaves `message` empty.
    result.reply = false;
    return result;
  }
  result.quit = reply.quit;
  // When ParseBody fails, the header keeps its default values, and those are the op and seq echoed
  // back.
  proto::BeginReply(&result.message, static_cast<uint16_t>(header.op & ~proto::kReplyBit),
                    header.seq, reply.error);
  if (reply.error == 0) result.message.insert(result.message.end(), reply.payload.begin(), reply.payload.end());
  proto::EndMessage(&result.message);
  return result;
}

// Parses at most the first six bytes of the body. If that fails, for example because fewer bytes
// arrived, the header is reset and its defaults are echoed.
std::vector<uint8_t> OversizeReply(std::span<const uint8_t> head) {
  proto::Header header;
  std::span<const uint8_t> payload;
  const size_t n = std::min<size_t>(head.size(), 6);
  if (!proto::ParseBody(head.first(n), &header, &payload)) header = {};
  std::vector<uint8_t> message;
  proto::BeginReply(&message, static_cast<uint16_t>(header.op & ~proto::kReplyBit), header.seq, EMSGSIZE);
  proto::EndMessage(&message);
  return message;
}

}  // namespace tremmox::seatsim
