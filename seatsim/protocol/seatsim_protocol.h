// The socket protocol between tremmox-seatsim and its clients (the HID
// services module, tests, `tremmox-seatsim ctl`), in one place: framing,
// message types, and the encoding and decoding of every message. Client and
// server both use this file, so they cannot disagree on a byte.
//
// Framing. A message is a 4-byte little-endian body length followed by the
// body; the length is at most kMaxBody. A body is
//
//   request:  u16 op, u32 seq, payload
//   reply:    u16 op | kReplyBit, u32 seq (the request's), i32 error, payload
//   event:    u16 kEvent, u32 0, payload          (only on a subscription)
//
// `error` is 0 or an errno value (ENODEV: the seat is gone; ENOENT: no such
// seat or plug; EMSGSIZE: a report of the wrong length or a message that is
// too long; EBADMSG: a malformed message; EINVAL: a bad argument). A reply
// with an error carries no payload. All integers are little-endian; texts are
// a u16 byte count and UTF-8 bytes; device strings are a u16 unit count and
// UTF-16 units; byte strings are a u16 count and the bytes.
//
// Sessions. A connection starts unbound. kOpen binds it to one plug of one
// seat (a session, like an open file handle); the seat's session operations
// (kWrite ... kGetFeature) then work on that plug until the seat leaves, and
// answer ENODEV ever after, even when the seat comes back under a new plug
// identifier. Any number of connections may hold sessions on one plug.
// kSubscribe turns a connection into a one-way stream of kEvent messages.
// Control operations (kPlug ... kQuit) work on any connection.
//
// The decoders never read past their input and report malformed input as
// false; they leave their output in an unspecified state on failure.
#ifndef TREMMOX_SEATSIM_PROTOCOL_SEATSIM_PROTOCOL_H
#define TREMMOX_SEATSIM_PROTOCOL_SEATSIM_PROTOCOL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tremmox::seatsim::protocol {

constexpr size_t kLengthBytes = 4;
constexpr uint32_t kMaxBody = 64 * 1024;
constexpr uint16_t kReplyBit = 0x8000;
// Reports travel in messages; no report of the seat is longer than this.
constexpr size_t kMaxReport = 4096;
// A seat's or a plug's identifier, a fault table, a config text: short.
constexpr size_t kMaxName = 64;

enum class Op : uint16_t {
  // Any connection.
  kListSeats = 1,
  kOpen = 2,
  kSubscribe = 3,
  // Session operations, on a connection bound by kOpen.
  kWrite = 10,
  kGetAttributes = 11,
  kGetCaps = 12,
  kGetString = 13,
  kSetFeature = 14,
  kGetFeature = 15,
  // Control and queries, for tests and `ctl`. A seat is named by its name
  // or by its current plug identifier.
  kPlug = 30,
  kUnplug = 31,
  kRestart = 32,
  kSetFault = 33,
  kClearFaults = 34,
  kQueryFrames = 35,
  kSeatState = 36,
  kQuit = 37,
  // Server to subscriber.
  kEvent = 50,
};

// True for the op numbers above (kEvent included).
bool IsKnownOp(uint16_t op);

// ---------------------------------------------------------------------------
// Byte-level encoding

// Appends little-endian values to a byte vector.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // At most 0xFFFF bytes or units are written; longer input is cut.
  void Text(std::string_view text);
  void Units(std::u16string_view units);
  void Bytes(std::span<const uint8_t> bytes);

 private:
  std::vector<uint8_t>* out_;
};

// Reads little-endian values from a byte range. A read past the end sets
// the failed state and yields zeros; every later read yields zeros too.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text();
  std::u16string Units();
  std::vector<uint8_t> Bytes();
  bool ok() const { return ok_; }
  // ok() and every byte consumed: a message with trailing bytes is malformed.
  bool done() const { return ok_ && pos_ == in_.size(); }

 private:
  bool Take(size_t n, const uint8_t** at);
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// ---------------------------------------------------------------------------
// Framing

struct Header {
  uint16_t op = 0;  // with kReplyBit on replies
  uint32_t seq = 0;
  int32_t error = 0;  // replies only
};

// Starts a message: reserves the length prefix and writes the header.
// Finish with EndMessage, which fills in the length.
void BeginRequest(std::vector<uint8_t>* out, Op op, uint32_t seq);
void BeginReply(std::vector<uint8_t>* out, uint16_t request_op, uint32_t seq, int32_t error);
void BeginEvent(std::vector<uint8_t>* out);
void EndMessage(std::vector<uint8_t>* out);

// Looks at the start of a receive buffer. Returns the number of bytes of the
// first whole message (length prefix included), 0 when more bytes are
// needed, or -1 when the announced body is longer than kMaxBody or shorter
// than a request header (the stream cannot be trusted past that point).
long FrameSize(std::span<const uint8_t> buffer);

// Splits a body (without the length prefix) into header and payload. False
// when the body is too short for its header. A body is a reply when its op
// has kReplyBit; only then is an error read.
bool ParseBody(std::span<const uint8_t> body, Header* header,
               std::span<const uint8_t>* payload);

// ---------------------------------------------------------------------------
// Message contents

struct Attributes {
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t version = 0;  // firmware version (bcdDevice)
};

// Largest report of each kind, report id byte included; 0 when the seat has
// no report of that kind.
struct Caps {
  uint16_t input = 0;
  uint16_t output = 0;
  uint16_t feature = 0;
};

struct SeatInfo {
  std::string name;     // stable name of the seat in this simulator ("seat0")
  std::string plug_id;  // identifier of the current plug; changes at every plug-in
  bool plugged = false; // false: unplugged, or away during a restart
  Attributes attributes;
  Caps caps;
};

enum class PlugKind : uint8_t { kArrived = 1, kRemoved = 2 };

struct PlugEvent {
  PlugKind kind = PlugKind::kArrived;
  std::string name;
  std::string plug_id;
};

// Faults a seat can be told to show.
enum class Fault : uint8_t {
  kFailWrites = 1,     // output reports fail with EIO; nothing recorded
  kShortWrites = 2,    // output reports take one byte less; nothing recorded
  kNoAnswer = 3,       // feature reads fail with EPIPE (the seat does not answer)
  kWrongMarker = 4,    // block headers carry a marker other than 0x5A
  kWrongCrc = 5,       // block headers carry a CRC that does not match the data
  kOversizeBlock = 6,  // block headers announce 200 bytes (more than 126)
  kStall = 7,          // the seat answers nothing at all: callers time out
  kUnplug = 8,         // the seat leaves at a feature report, in the middle of an exchange
  kDropWrites = 9,     // a save block is taken without complaint but not stored
  kShortLength = 10,   // block headers announce 1 byte (the CRC covers that byte only)
};
constexpr uint8_t kFaultCount = 10;
constexpr size_t kFeatureLogReports = 128;
constexpr size_t kFeatureLogBytes = 32 * 1024;

// "fail-writes", "short-writes", "no-answer", "wrong-marker", "wrong-crc",
// "oversize", "stall", "unplug", "drop-writes", "short-length".
std::string_view FaultName(Fault fault);
std::optional<Fault> FaultFromName(std::string_view name);

struct FaultSetting {
  Fault fault = Fault::kFailWrites;
  bool on = true;
  // How many operations it touches before it switches itself off; 0 keeps it
  // on until cleared.
  uint32_t count = 0;
};

struct FrameRecord {
  uint64_t seq = 0;           // 1, 2, ... per seat, never reused
  uint64_t time_ns = 0;       // arrival, CLOCK_MONOTONIC
  uint8_t length = 0;         // bytes the report carried (report id included)
  bool deciphered = false;    // false when the report was too short to decipher
  std::array<uint8_t, 9> wire{};   // as received, zero past `length`
  std::array<uint8_t, 9> plain{};  // deciphered; plain[1..6] are zones 1..6
  uint8_t Zone(int zone) const { return plain[static_cast<size_t>(zone)]; }  // 1..6
};

struct FramesPage {
  std::vector<FrameRecord> frames;
  uint64_t next_seq = 0;    // ask from here for the frames after this page
  uint64_t oldest_seq = 0;  // oldest frame still held (older ones dropped)
};

struct SeatCounters {
  uint64_t frames = 0;          // output reports recorded
  uint64_t writes_failed = 0;   // refused by a fault or for their length
  uint64_t blocks_saved = 0;    // save commands with a good CRC
  uint64_t blocks_tested = 0;   // test commands with a good CRC
  uint64_t crc_errors = 0;      // block writes dropped for their CRC
  uint64_t blocks_refused = 0;  // block writes with a bad header or length
  uint64_t restarts = 0;        // restart commands and ctl restarts
  uint64_t defaults = 0;        // restore-defaults commands
};

struct ActiveFault {
  Fault fault = Fault::kFailWrites;
  uint32_t remaining = 0;  // 0: until cleared
};

struct SeatState {
  SeatInfo info;
  std::vector<uint8_t> block;       // the parameter block as the EEPROM holds it
  std::vector<uint8_t> test_block;  // the last test block received (empty: none)
  SeatCounters counters;
  std::vector<ActiveFault> faults;
  // The feature reports set on the seat, padded to its feature length,
  // oldest first: the last kFeatureLogReports of them, fewer when they would
  // take more than kFeatureLogBytes.
  std::vector<std::vector<uint8_t>> feature_log;
};

// Encoders append a payload to a message begun with Begin*; decoders read a
// whole payload and fail on trailing bytes.
void EncodeText(Writer& w, std::string_view text);
bool DecodeText(std::span<const uint8_t> payload, std::string* text);

void EncodeU32(Writer& w, uint32_t value);
bool DecodeU32(std::span<const uint8_t> payload, uint32_t* value);

void EncodeBytes(Writer& w, std::span<const uint8_t> bytes);
bool DecodeBytes(std::span<const uint8_t> payload, std::vector<uint8_t>* bytes);

void EncodeUnits(Writer& w, std::u16string_view units);
bool DecodeUnits(std::span<const uint8_t> payload, std::u16string* units);

void EncodeAttributes(Writer& w, const Attributes& a);
bool DecodeAttributes(std::span<const uint8_t> payload, Attributes* a);

void EncodeCaps(Writer& w, const Caps& c);
bool DecodeCaps(std::span<const uint8_t> payload, Caps* c);

void EncodeSeatList(Writer& w, const std::vector<SeatInfo>& seats);
bool DecodeSeatList(std::span<const uint8_t> payload, std::vector<SeatInfo>* seats);

void EncodePlugEvent(Writer& w, const PlugEvent& e);
bool DecodePlugEvent(std::span<const uint8_t> payload, PlugEvent* e);

// kRestart: seat, then the delay in ms before it comes back
// (kSeatDefaultDelay: the seat's configured delay).
constexpr uint32_t kSeatDefaultDelay = 0xFFFFFFFFu;
void EncodeRestart(Writer& w, std::string_view seat, uint32_t delay_ms);
bool DecodeRestart(std::span<const uint8_t> payload, std::string* seat, uint32_t* delay_ms);

void EncodeSetFault(Writer& w, std::string_view seat, const FaultSetting& f);
bool DecodeSetFault(std::span<const uint8_t> payload, std::string* seat, FaultSetting* f);

struct FramesQuery {
  std::string seat;
  uint64_t from_seq = 0;  // first sequence number wanted
  uint32_t max = 0;       // at most this many (the server caps it by kMaxBody)
};
void EncodeFramesQuery(Writer& w, const FramesQuery& q);
bool DecodeFramesQuery(std::span<const uint8_t> payload, FramesQuery* q);

// Bytes one frame takes in a page, for the server's page size.
constexpr size_t kFrameRecordBytes = 8 + 8 + 1 + 1 + 9 + 9;
void EncodeFramesPage(Writer& w, const FramesPage& page);
bool DecodeFramesPage(std::span<const uint8_t> payload, FramesPage* page);

void EncodeSeatState(Writer& w, const SeatState& s);
bool DecodeSeatState(std::span<const uint8_t> payload, SeatState* s);

}  // namespace tremmox::seatsim::protocol

#endif  // TREMMOX_SEATSIM_PROTOCOL_SEATSIM_PROTOCOL_H
