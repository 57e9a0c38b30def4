/*
 * Encodes and decodes the simulator's socket messages. Writer appends little-endian integers and
 * 16-bit-count-prefixed texts, UTF-16 units and byte strings to a vector. Reader takes them back
 * from a span with a sticky failure flag, so a decoder reads all its fields and checks once at the
 * end. A message is built with BeginRequest, BeginReply or BeginEvent, then payload writes, then
 * EndMessage, which fills the length prefix Begin left open. A receiver uses FrameSize to cut
 * frames out of a byte stream and ParseBody to split each body into header and payload.
 */
#include "seatsim/protocol/seatsim_protocol.h"

#include <algorithm>

namespace tremmox::seatsim::protocol {

// Only the ops listed in the switch count as known; any other value falls out of it to false.
bool IsKnownOp(uint16_t op) {
  switch (static_cast<Op>(op)) {
    case Op::kListSeats:
    case Op::kOpen:
    case Op::kSubscribe:
    case Op::kWrite:
    case Op::kGetAttributes:
    case Op::kGetCaps:
    case Op::kGetString:
    case Op::kSetFeature:
    case Op::kGetFeature:
    case Op::kPlug:
    case Op::kUnplug:
    case Op::kRestart:
    case Op::kSetFault:
    case Op::kClearFaults:
    case Op::kQueryFrames:
    case Op::kSeatState:
    case Op::kQuit:
    case Op::kEvent:
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Writer, Reader

void Writer::U8(uint8_t v) { out_->push_back(v); }
// Low byte first: 0x1234 goes out as 34 12. U32 and U64 use the same order, one byte per shift of
// 8.
void Writer::U16(uint16_t v) {
  out_->push_back(static_cast<uint8_t>(v));
  out_->push_back(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) out_->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Texts, units and byte strings longer than 0xFFFF elements are cut to 0xFFFF so the count fits
// its 16-bit prefix; a 70000-byte text is sent as its first 65535 bytes.
void Writer::Text(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 0xFFFF);
  U16(static_cast<uint16_t>(n));
  out_->insert(out_->end(), text.begin(), text.begin() + static_cast<long>(n));
}
// The prefix counts 16-bit units, not bytes: u"ab" goes out as 02 00 61 00 62 00.
void Writer::Units(std::u16string_view units) {
  const size_t n = std::min<size_t>(units.size(), 0xFFFF);
  U16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) U16(static_cast<uint16_t>(units[i]));
}
void Writer::Bytes(std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(bytes.size(), 0xFFFF);
  U16(static_cast<uint16_t>(n));
  out_->insert(out_->end(), bytes.begin(), bytes.begin() + static_cast<long>(n));
}

// Once a read would run past the end, ok_ stays false and every later Take fails, so the readers
// return 0 or empty values and a decoder need check only once. Subtracting pos_ from the size,
// rather than adding n to pos_, keeps a huge n from wrapping around.
bool Reader::Take(size_t n, const uint8_t** at) {
  if (!ok_ || in_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  *at = in_.data() + pos_;
  pos_ += n;
  return true;
}

uint8_t Reader::U8() {
  const uint8_t* p;
  return Take(1, &p) ? p[0] : 0;
}
uint16_t Reader::U16() {
  const uint8_t* p;
  return Take(2, &p) ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}
uint32_t Reader::U32() {
  const uint8_t* p;
  if (!Take(4, &p)) return 0;
  uint32_t v = 0;
  // Walks from the most significant byte down, so the bytes 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint64_t Reader::U64() {
  const uint8_t* p;
  if (!Take(8, &p)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
// A prefix of n with fewer than n bytes left fails the reader and gives an empty string, not a
// partial one.
std::string Reader::Text() {
  const uint16_t n = U16();
  const uint8_t* p;
  if (!Take(n, &p)) return {};
  return std::string(reinterpret_cast<const char*>(p), n);
}
std::u16string Reader::Units() {
  const uint16_t n = U16();
  const uint8_t* p;
  // Each unit takes two bytes, low byte first, so the byte count is twice the prefix.
  if (!Take(size_t{n} * 2, &p)) return {};
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
  return s;
}
std::vector<uint8_t> Reader::Bytes() {
  const uint16_t n = U16();
  const uint8_t* p;
  if (!Take(n, &p)) return {};
  return std::vector<uint8_t>(p, p + n);
}

// ---------------------------------------------------------------------------
// Framing

namespace {

// A request body starts with op (2 bytes) and seq (4); a reply adds a 4-byte error code.
constexpr size_t kRequestHeaderBytes = 2 + 4;
constexpr size_t kReplyHeaderBytes = 2 + 4 + 4;

// Any earlier contents of *out are discarded, and the first kLengthBytes bytes are left as zeros
// for EndMessage to fill once the payload's size is known.
void Begin(std::vector<uint8_t>* out, uint16_t op, uint32_t seq) {
  out->clear();
  out->resize(kLengthBytes);
  Writer w(out);
  w.U16(op);
  w.U32(seq);
}

}  // namespace

void BeginRequest(std::vector<uint8_t>* out, Op op, uint32_t seq) {
  Begin(out, static_cast<uint16_t>(op), seq);
}

// Replies carry the request's op with kReplyBit set, which tells ParseBody to read the error field
// that follows seq.
void BeginReply(std::vector<uint8_t>* out, uint16_t request_op, uint32_t seq, int32_t error) {
  Begin(out, static_cast<uint16_t>(request_op | kReplyBit), seq);
  Writer(out).I32(error);
}

// Events answer no request, so their seq is 0.
void BeginEvent(std::vector<uint8_t>* out) { Begin(out, static_cast<uint16_t>(Op::kEvent), 0); }

// Must run after the last payload write: the prefix holds the size of everything after it, low
// byte first. A request with an empty payload gets 6.
void EndMessage(std::vector<uint8_t>* out) {
  const uint32_t body = static_cast<uint32_t>(out->size() - kLengthBytes);
  for (size_t i = 0; i < kLengthBytes; ++i) (*out)[i] = static_cast<uint8_t>(body >> (8 * i));
}

// Returns 0 while more bytes are needed, -1 for a length no valid body can have (over kMaxBody, or
// shorter than a request header), and otherwise the whole frame's size. A prefix of 0A 00 00 00
// gives kLengthBytes + 10 once that many bytes are buffered; a prefix of 03 00 00 00 gives -1 at
// once.
long FrameSize(std::span<const uint8_t> buffer) {
  if (buffer.size() < kLengthBytes) return 0;
  const uint32_t body = static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
                        static_cast<uint32_t>(buffer[2]) << 16 |
                        static_cast<uint32_t>(buffer[3]) << 24;
  if (body > kMaxBody || body < kRequestHeaderBytes) return -1;
  if (buffer.size() - kLengthBytes < body) return 0;
  return static_cast<long>(kLengthBytes + body);
}

// body is what follows the length prefix. A 6-byte request yields an empty payload; a body whose
// op has kReplyBit set needs at least 10 bytes. error stays 0 for requests.
bool ParseBody(std::span<const uint8_t> body, Header* header, std::span<const uint8_t>* payload) {
  if (body.size() < kRequestHeaderBytes) return false;
  Reader r(body);
  header->op = r.U16();
  header->seq = r.U32();
  size_t used = kRequestHeaderBytes;
  header->error = 0;
  if (header->op & kReplyBit) {
    if (body.size() < kReplyHeaderBytes) return false;
    header->error = r.I32();
    used = kReplyHeaderBytes;
  }
  *payload = body.subspan(used);
  return true;
}

// ---------------------------------------------------------------------------
// Faults

namespace {
// The table is indexed by a fault's value minus 1, since fault values start at 1.
constexpr std::string_view kFaultNames[kFaultCount] = {
    "fail-writes", "short-writes", "no-answer", "wrong-marker", "wrong-crc", "oversize", "stall",
    "unplug", "drop-writes", "short-length"};
}

// Value 0 and values above kFaultCount give "unknown" instead of reading past the table; value 3
// gives "no-answer".
std::string_view FaultName(Fault fault) {
  const auto i = static_cast<size_t>(fault);
  return i >= 1 && i <= kFaultCount ? kFaultNames[i - 1] : std::string_view("unknown");
}

// Needs an exact match: "stall" sits at index 6 and comes back as Fault 7.
std::optional<Fault> FaultFromName(std::string_view name) {
  for (size_t i = 0; i < kFaultCount; ++i) {
    if (kFaultNames[i] == name) return static_cast<Fault>(i + 1);
  }
  return std::nullopt;
}

namespace {
// The same range FaultName accepts; the decoders use it to refuse fault bytes the table cannot
// name.
bool ValidFault(uint8_t v) { return v >= 1 && v <= kFaultCount; }
}  // namespace

// ---------------------------------------------------------------------------
// Payloads

void EncodeText(Writer& w, std::string_view text) { w.Text(text); }
// Each single-field decoder stores what it read, an empty value or 0 on failure included, then
// returns done().
bool DecodeText(std::span<const uint8_t> payload, std::string* text) {
  Reader r(payload);
  *text = r.Text();
  return r.done();
}

void EncodeU32(Writer& w, uint32_t value) { w.U32(value); }
bool DecodeU32(std::span<const uint8_t> payload, uint32_t* value) {
  Reader r(payload);
  *value = r.U32();
  return r.done();
}

void EncodeBytes(Writer& w, std::span<const uint8_t> bytes) { w.Bytes(bytes); }
bool DecodeBytes(std::span<const uint8_t> payload, std::vector<uint8_t>* bytes) {
  Reader r(payload);
  *bytes = r.Bytes();
  return r.done();
}

void EncodeUnits(Writer& w, std::u16string_view units) { w.Units(units); }
bool DecodeUnits(std::span<const uint8_t> payload, std::u16string* units) {
  Reader r(payload);
  *units = r.Units();
  return r.done();
}

namespace {
// Three 16-bit fields in vendor, product, version order; GetAttributes reads them back in the same
// order.
void PutAttributes(Writer& w, const Attributes& a) {
  w.U16(a.vendor);
  w.U16(a.product);
  w.U16(a.version);
}
void GetAttributes(Reader& r, Attributes* a) {
  a->vendor = r.U16();
  a->product = r.U16();
  a->version = r.U16();
}
void PutCaps(Writer& w, const Caps& c) {
  w.U16(c.input);
  w.U16(c.output);
  w.U16(c.feature);
}
void GetCaps(Reader& r, Caps* c) {
  c->input = r.U16();
  c->output = r.U16();
  c->feature = r.U16();
}
// One seat record: name, plug id, a plugged byte (1 or 0), then attributes and caps. GetSeat
// mirrors it and reads any non-zero byte as plugged.
void PutSeat(Writer& w, const SeatInfo& s) {
  w.Text(s.name);
  w.Text(s.plug_id);
  w.U8(s.plugged ? 1 : 0);
  PutAttributes(w, s.attributes);
  PutCaps(w, s.caps);
}
void GetSeat(Reader& r, SeatInfo* s) {
  s->name = r.Text();
  s->plug_id = r.Text();
  s->plugged = r.U8() != 0;
  GetAttributes(r, &s->attributes);
  GetCaps(r, &s->caps);
}
}  // namespace

void EncodeAttributes(Writer& w, const Attributes& a) { PutAttributes(w, a); }
bool DecodeAttributes(std::span<const uint8_t> payload, Attributes* a) {
  Reader r(payload);
  GetAttributes(r, a);
  return r.done();
}

void EncodeCaps(Writer& w, const Caps& c) { PutCaps(w, c); }
bool DecodeCaps(std::span<const uint8_t> payload, Caps* c) {
  Reader r(payload);
  GetCaps(r, c);
  return r.done();
}

void EncodeSeatList(Writer& w, const std::vector<SeatInfo>& seats) {
  // A 16-bit seat count comes first, then that many seat records.
  w.U16(static_cast<uint16_t>(seats.size()));
  for (const SeatInfo& s : seats) PutSeat(w, s);
}
bool DecodeSeatList(std::span<const uint8_t> payload, std::vector<SeatInfo>* seats) {
  Reader r(payload);
  const uint16_t n = r.U16();
  seats->clear();
  // Stops once the reader fails, so a count larger than the records present does not keep looping
  // over an exhausted buffer. A partly read seat is still pushed, and done() decides the result.
  for (uint16_t i = 0; i < n && r.ok(); ++i) {
    SeatInfo s;
    GetSeat(r, &s);
    seats->push_back(std::move(s));
  }
  return r.done();
}

void EncodePlugEvent(Writer& w, const PlugEvent& e) {
  w.U8(static_cast<uint8_t>(e.kind));
  w.Text(e.name);
  w.Text(e.plug_id);
}
// The kind is stored before it is checked: a kind other than 1 or 2 fails the decode but leaves
// the cast value in *e.
bool DecodePlugEvent(std::span<const uint8_t> payload, PlugEvent* e) {
  Reader r(payload);
  const uint8_t kind = r.U8();
  e->kind = static_cast<PlugKind>(kind);
  e->name = r.Text();
  e->plug_id = r.Text();
  return r.done() && (kind == 1 || kind == 2);
}

// The seat name, then a 32-bit delay in milliseconds.
void EncodeRestart(Writer& w, std::string_view seat, uint32_t delay_ms) {
  w.Text(seat);
  w.U32(delay_ms);
}
bool DecodeRestart(std::span<const uint8_t> payload, std::string* seat, uint32_t* delay_ms) {
  Reader r(payload);
  *seat = r.Text();
  *delay_ms = r.U32();
  return r.done();
}

// The seat name, fault byte, on byte, then the 32-bit count. The decoder fails for a fault byte
// outside 1..kFaultCount even when the layout reads cleanly.
void EncodeSetFault(Writer& w, std::string_view seat, const FaultSetting& f) {
  w.Text(seat);
  w.U8(static_cast<uint8_t>(f.fault));
  w.U8(f.on ? 1 : 0);
  w.U32(f.count);
}
bool DecodeSetFault(std::span<const uint8_t> payload, std::string* seat, FaultSetting* f) {
  Reader r(payload);
  *seat = r.Text();
  const uint8_t fault = r.U8();
  f->fault = static_cast<Fault>(fault);
  f->on = r.U8() != 0;
  f->count = r.U32();
  return r.done() && ValidFault(fault);
}

// The seat name, a 64-bit starting sequence number, then a 32-bit maximum record count.
void EncodeFramesQuery(Writer& w, const FramesQuery& q) {
  w.Text(q.seat);
  w.U64(q.from_seq);
  w.U32(q.max);
}
bool DecodeFramesQuery(std::span<const uint8_t> payload, FramesQuery* q) {
  Reader r(payload);
  q->seat = r.Text();
  q->from_seq = r.U64();
  q->max = r.U32();
  return r.done();
}

// The page header (next and oldest sequence numbers, record count), then for each record its seq,
// time, length byte, deciphered byte, and the wire and plain arrays byte by byte. The arrays have
// no length prefix, so both sides rely on their fixed sizes.
void EncodeFramesPage(Writer& w, const FramesPage& page) {
  w.U64(page.next_seq);
  w.U64(page.oldest_seq);
  w.U32(static_cast<uint32_t>(page.frames.size()));
  for (const FrameRecord& f : page.frames) {
    w.U64(f.seq);
    w.U64(f.time_ns);
    w.U8(f.length);
    w.U8(f.deciphered ? 1 : 0);
    for (uint8_t b : f.wire) w.U8(b);
    for (uint8_t b : f.plain) w.U8(b);
  }
}
bool DecodeFramesPage(std::span<const uint8_t> payload, FramesPage* page) {
  Reader r(payload);
  page->next_seq = r.U64();
  page->oldest_seq = r.U64();
  const uint32_t n = r.U32();
  // A count that could not fit in a body of kMaxBody bytes is refused before reserve, so a corrupt
  // count cannot ask for a huge allocation.
  if (!r.ok() || n > kMaxBody / kFrameRecordBytes) return false;
  page->frames.clear();
  page->frames.reserve(n);
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    FrameRecord f;
    f.seq = r.U64();
    f.time_ns = r.U64();
    f.length = r.U8();
    f.deciphered = r.U8() != 0;
    for (uint8_t& b : f.wire) b = r.U8();
    for (uint8_t& b : f.plain) b = r.U8();
    page->frames.push_back(f);
  }
  return r.done();
}

void EncodeSeatState(Writer& w, const SeatState& s) {
  PutSeat(w, s.info);
  w.Bytes(s.block);
  w.Bytes(s.test_block);
  const SeatCounters& c = s.counters;
  // The eight counters go out in this fixed order with no names, so the decoder's list must keep
  // the same order.
  for (uint64_t v : {c.frames, c.writes_failed, c.blocks_saved, c.blocks_tested, c.crc_errors,
                     c.blocks_refused, c.restarts, c.defaults}) {
    w.U64(v);
  }
  // The fault count is one byte; the feature log count that follows is four.
  w.U8(static_cast<uint8_t>(s.faults.size()));
  for (const ActiveFault& f : s.faults) {
    w.U8(static_cast<uint8_t>(f.fault));
    w.U32(f.remaining);
  }
  w.U32(static_cast<uint32_t>(s.feature_log.size()));
  for (const auto& report : s.feature_log) w.Bytes(report);
}
bool DecodeSeatState(std::span<const uint8_t> payload, SeatState* s) {
  Reader r(payload);
  GetSeat(r, &s->info);
  s->block = r.Bytes();
  s->test_block = r.Bytes();
  SeatCounters& c = s->counters;
  for (uint64_t* v : {&c.frames, &c.writes_failed, &c.blocks_saved, &c.blocks_tested,
                      &c.crc_errors, &c.blocks_refused, &c.restarts, &c.defaults}) {
    *v = r.U64();
  }
  const uint8_t n = r.U8();
  s->faults.clear();
  // A bad fault byte does not stop reading: the rest is still consumed so done() can judge the
  // layout, and valid fails the decode afterwards.
  bool valid = true;
  for (uint8_t i = 0; i < n && r.ok(); ++i) {
    const uint8_t fault = r.U8();
    valid = valid && ValidFault(fault);
    s->faults.push_back({static_cast<Fault>(fault), r.U32()});
  }
  const uint32_t logged = r.U32();
  s->feature_log.clear();
  // Each logged feature report is a length-prefixed byte string, read until the count is reached
  // or the reader fails.
  for (uint32_t i = 0; i < logged && r.ok(); ++i) s->feature_log.push_back(r.Bytes());
  return r.done() && valid;
}

}  // namespace tremmox::seatsim::protocol
