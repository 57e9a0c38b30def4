// Report lengths of an HID interface, computed from its report descriptor.
//
// The lengths follow the convention of the HID services ABI: for each kind of
// report (input, output, feature) the largest report in bytes, the report
// identifier byte included. A device that numbers no report still gets that
// byte counted (1 + the bytes of its one report), since callers always put the
// identifier (0) in byte 0. A kind the device has no report of has length 0.
//
// The parser reads untrusted bytes (a device is input too): it checks every
// item against the end of the buffer and refuses descriptors that are
// truncated, unbalanced or absurd, with a reason. It allocates nothing and
// keeps no state between calls.
#ifndef TREMMOX_PLATFORM_HID_REPORT_DESCRIPTOR_H
#define TREMMOX_PLATFORM_HID_REPORT_DESCRIPTOR_H

#include <cstddef>
#include <cstdint>

namespace tremmox::hid {

// The kernel caps a report descriptor at 4096 bytes; so do we.
constexpr size_t kMaxDescriptorBytes = 4096;
// Limits of one main item, the same as the Linux HID core's: a device beyond
// them does not work on Linux at all.
constexpr uint32_t kMaxReportSizeBits = 256;
constexpr uint32_t kMaxReportCount = 12288;
// Nesting limits. Real devices use two or three levels of each.
constexpr int kMaxCollectionDepth = 32;
constexpr int kMaxGlobalStackDepth = 16;

struct ReportCaps {
  uint16_t usage_page = 0;       // of the first top-level collection
  uint16_t usage = 0;            // of the first top-level collection
  uint16_t input_length = 0;     // bytes, report identifier byte included
  uint16_t output_length = 0;
  uint16_t feature_length = 0;
  bool numbered = false;         // the descriptor declares report identifiers
};

enum class DescriptorError {
  kNone = 0,
  kEmpty,               // no bytes
  kTooLong,             // more than kMaxDescriptorBytes
  kTruncatedItem,       // an item's data runs past the end
  kUnknownGlobalItem,   // a global item tag that HID does not define
  kBadReportSize,       // above kMaxReportSizeBits
  kBadReportCount,      // above kMaxReportCount
  kBadReportId,         // 0 or above 255
  kReportTooLong,       // one report's byte length does not fit in 16 bits
  kCollectionTooDeep,   // more than kMaxCollectionDepth open collections
  kCollectionUnderflow, // End Collection without an open collection
  kUnclosedCollection,  // collections still open at the end
  kNoCollection,        // no collection at all: no usable interface
  kPushTooDeep,         // more than kMaxGlobalStackDepth pushes
  kPopEmpty,            // Pop without a Push
};

// Parses `size` bytes at `data`. On success fills *caps and returns kNone;
// on failure returns the reason and leaves *caps untouched.
DescriptorError ParseReportDescriptor(const uint8_t* data, size_t size, ReportCaps* caps);

// A short English name of the reason, for logs and test messages.
const char* DescriptorErrorName(DescriptorError error);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_REPORT_DESCRIPTOR_H
