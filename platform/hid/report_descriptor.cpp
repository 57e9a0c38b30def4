/*
 * Walks an HID report descriptor item by item and derives the interface's report lengths and the
 * usage of its first top-level collection. ParseReportDescriptor decodes each prefix byte into
 * size, type and tag, assembles the little-endian data value and hands it to Parser. Parser keeps
 * the global state with its Push/Pop stack, the first Usage of the current local state, the
 * collection nesting and a bit count per report kind and identifier. Finish turns the largest
 * count of each kind into a byte length. Any breach of a limit stops the walk with a reason.
 */
#include "platform/hid/report_descriptor.h"

namespace tremmox::hid {
namespace {

// Item types of a short item's prefix byte.
constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;
constexpr uint8_t kTypeLocal = 2;
constexpr uint8_t kTypeReserved = 3;
constexpr uint8_t kLongItemPrefix = 0xFE;

enum MainTag : uint8_t {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC,
};

enum GlobalTag : uint8_t {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
};
// Global tags 0x1..0x6 (logical and physical extents, unit exponent, unit)
// do not change report lengths; 0xC..0xF are undefined.
constexpr uint8_t kLastGlobalTag = 0xB;

constexpr uint8_t kLocalUsage = 0x0;

// The largest report whose byte length, with the identifier byte, still fits
// the 16-bit length fields.
constexpr uint32_t kMaxReportBits = (0xFFFFu - 1u) * 8u;

// Indexes the first dimension of Parser::bits.
enum Kind { kKindInput = 0, kKindOutput = 1, kKindFeature = 2, kKinds = 3 };

// The global state that Push and Pop save and restore.
struct Globals {
  uint32_t usage_page = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  // Stays 0 until a Report ID item sets 1..255, so main items before one count toward the
  // unnumbered report.
  uint32_t report_id = 0;
};

struct Parser {
  Globals globals;
  // Saved copies of globals; stack_depth is the number of copies in use.
  Globals stack[kMaxGlobalStackDepth];
  int stack_depth = 0;
  int collection_depth = 0;
  bool any_collection = false;
  bool have_top_usage = false;
  // Stays set once any Report ID item is seen, even if a later Pop restores an identifier of 0.
  bool numbered = false;
  // First Usage of the current local state, page in the upper 16 bits when
  // the item gave one.
  bool have_local_usage = false;
  uint32_t local_usage = 0;
  // True when the Usage item had four data bytes. Their upper 16 bits are a usage page that
  // overrides the global one.
  bool local_usage_extended = false;
  ReportCaps caps;
  // Bits of each report, by kind and identifier (0 for an unnumbered report).
  // -1 marks "no main item yet", so that a report of zero bits still counts.
  int32_t bits[kKinds][256];

  Parser() {
    for (auto& kind : bits)
      for (auto& b : kind) b = -1;
  }

  DescriptorError AddMain(Kind kind) {
    // The Global limits bound this to 256 × 12288 bits, so the product cannot overflow.
    const uint32_t item_bits = globals.report_size * globals.report_count;
    int32_t& total = bits[kind][globals.report_id];
    // Items of the same kind and identifier add up: Report Size 8 and Report Count 3 after an
    // earlier 16-bit item give 16 + 24 = 40 bits.
    const uint32_t sum = static_cast<uint32_t>(total < 0 ? 0 : total) + item_bits;
    if (sum > kMaxReportBits) return DescriptorError::kReportTooLong;
    total = static_cast<int32_t>(sum);
    return DescriptorError::kNone;
  }

  DescriptorError Main(uint8_t tag) {
    DescriptorError result = DescriptorError::kNone;
    switch (tag) {
      case kInput:
        result = AddMain(kKindInput);
        break;
      case kOutput:
        result = AddMain(kKindOutput);
        break;
      case kFeature:
        result = AddMain(kKindFeature);
        break;
      case kCollection:
        if (collection_depth >= kMaxCollectionDepth) return DescriptorError::kCollectionTooDeep;
        // Only the first collection opened at depth 0 sets the usage; later top-level collections
        // leave it alone.
        if (collection_depth == 0 && !have_top_usage) {
          have_top_usage = true;
          // Example: Usage Page 0xFF00, Usage 0x01, Collection gives page 0xFF00 and usage 1. A
          // four-byte Usage 0x000C0001 gives page 0x000C whatever the global page is.
          caps.usage_page = static_cast<uint16_t>(
              local_usage_extended ? local_usage >> 16 : globals.usage_page);
          // With no Usage before the collection, the usage is 0.
          caps.usage = static_cast<uint16_t>(have_local_usage ? local_usage & 0xFFFF : 0);
        }
        ++collection_depth;
        any_collection = true;
        break;
      case kEndCollection:
        if (collection_depth == 0) return DescriptorError::kCollectionUnderflow;
        --collection_depth;
        break;
      default:
        break;  // undefined main tags are ignored, as the Linux HID core does
    }
    // A main item ends the local state.
    have_local_usage = false;
    local_usage_extended = false;
    return result;
  }

  DescriptorError Global(uint8_t tag, uint32_t value) {
    switch (tag) {
      case kUsagePage:
        globals.usage_page = value;
        break;
      case kReportSize:
        // Each value is checked before it is stored, so a rejected value never reaches AddMain.
        if (value > kMaxReportSizeBits) return DescriptorError::kBadReportSize;
        globals.report_size = value;
        break;
      case kReportCount:
        if (value > kMaxReportCount) return DescriptorError::kBadReportCount;
        globals.report_count = value;
        break;
      case kReportId:
        // Identifier 0 is reserved for unnumbered reports and the bits table has 256 rows, hence
        // the range 1..255.
        if (value == 0 || value > 255) return DescriptorError::kBadReportId;
        globals.report_id = value;
        numbered = true;
        break;
      case kPush:
        if (stack_depth >= kMaxGlobalStackDepth) return DescriptorError::kPushTooDeep;
        stack[stack_depth++] = globals;
        break;
      case kPop:
        if (stack_depth == 0) return DescriptorError::kPopEmpty;
        globals = stack[--stack_depth];
        break;
      default:
        // Tags 1..6 are accepted and ignored; only tags above 0xB fail.
        if (tag > kLastGlobalTag) return DescriptorError::kUnknownGlobalItem;
        break;
    }
    return DescriptorError::kNone;
  }

  void Local(uint8_t tag, uint32_t value, size_t data_size) {
    // Only the first Usage of a local state is kept; any other local tag is ignored.
    if (tag != kLocalUsage || have_local_usage) return;
    have_local_usage = true;
    local_usage = value;
    local_usage_extended = data_size == 4;
  }

  // Gives the bytes of the longest report among all identifiers, plus one identifier byte. For
  // example, 24 bits give 1 + 31/8 = 4. A kind with no main item stays at -1 and gives 0, while a
  // report of zero bits gives 1.
  static uint16_t LengthOf(const int32_t* kind_bits) {
    int32_t longest = -1;
    for (int id = 0; id < 256; ++id)
      if (kind_bits[id] > longest) longest = kind_bits[id];
    if (longest < 0) return 0;
    return static_cast<uint16_t>(1 + (static_cast<uint32_t>(longest) + 7) / 8);
  }

  void Finish() {
    caps.input_length = LengthOf(bits[kKindInput]);
    caps.output_length = LengthOf(bits[kKindOutput]);
    caps.feature_length = LengthOf(bits[kKindFeature]);
    caps.numbered = numbered;
  }
};

}  // namespace

DescriptorError ParseReportDescriptor(const uint8_t* data, size_t size, ReportCaps* caps) {
  if (data == nullptr || size == 0) return DescriptorError::kEmpty;
  if (size > kMaxDescriptorBytes) return DescriptorError::kTooLong;

  Parser parser;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t prefix = data[pos];
    if (prefix == kLongItemPrefix) {
      // Long item: prefix, data size, tag, data. HID defines no long item
      // tags, so a complete one is skipped.
      if (size - pos < 3) return DescriptorError::kTruncatedItem;
      const size_t data_size = data[pos + 1];
      // The check is written as size - pos - 3 so that no sum can wrap; the check above keeps it
      // from going below zero.
      if (size - pos - 3 < data_size) return DescriptorError::kTruncatedItem;
      pos += 3 + data_size;
      continue;
    }
    // The low two bits give the data size, with 3 meaning four bytes; bits 2–3 give the type and
    // the high nibble the tag. Example: 0x75 0x08 is a global item (type 1), Report Size (tag 7),
    // of 8.
    const size_t data_size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    // pos < size here, so size - pos - 1 cannot wrap.
    if (size - pos - 1 < data_size) return DescriptorError::kTruncatedItem;
    uint32_t value = 0;
    for (size_t i = 0; i < data_size; ++i)
      value |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
    pos += 1 + data_size;

    DescriptorError error = DescriptorError::kNone;
    switch (type) {
      case kTypeMain:
        error = parser.Main(tag);
        break;
      case kTypeGlobal:
        error = parser.Global(tag, value);
        break;
      case kTypeLocal:
        // Local items cannot fail; unknown ones are simply dropped.
        parser.Local(tag, value, data_size);
        break;
      case kTypeReserved:
        break;  // reserved short items carry nothing we use
    }
    if (error != DescriptorError::kNone) return error;
  }

  // Balance and the presence of a collection can only be judged after the last item.
  if (parser.collection_depth != 0) return DescriptorError::kUnclosedCollection;
  if (!parser.any_collection) return DescriptorError::kNoCollection;
  // caps is written only here, so a failure anywhere leaves the caller's caps untouched.
  parser.Finish();
  *caps = parser.caps;
  return DescriptorError::kNone;
}

const char* DescriptorErrorName(DescriptorError error) {
  switch (error) {
    case DescriptorError::kNone: return "no error";
    case DescriptorError::kEmpty: return "empty descriptor";
    case DescriptorError::kTooLong: return "descriptor too long";
    case DescriptorError::kTruncatedItem: return "truncated item";
    case DescriptorError::kUnknownGlobalItem: return "unknown global item";
    case DescriptorError::kBadReportSize: return "report size too large";
    case DescriptorError::kBadReportCount: return "report count too large";
    case DescriptorError::kBadReportId: return "report identifier out of range";
    case DescriptorError::kReportTooLong: return "report too long";
    case DescriptorError::kCollectionTooDeep: return "collections nested too deeply";
    case DescriptorError::kCollectionUnderflow: return "end collection without collection";
    case DescriptorError::kUnclosedCollection: return "collection not closed";
    case DescriptorError::kNoCollection: return "no collection";
    case DescriptorError::kPushTooDeep: return "push nested too deeply";
    case DescriptorError::kPopEmpty: return "pop without push";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown error";
}

}  // namespace tremmox::hid
