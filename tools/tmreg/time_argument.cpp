/*
 * Turns the --time argument of tmreg into a count of 100-ns units since 1601. It tries the forms
 * in a fixed order: empty, the word now, an all-digit count, a signed offset from now, and last an
 * ISO-8601 time handed to platform::ParseFileTime. ParseOffset sums offsets using UnitSize for
 * each unit's length. Every multiply and add is checked, so a value past 64 bits is rejected
 * instead of wrapping.
 */
#include "tools/tmreg/time_argument.h"

#include "platform/registry/registry_text.h"

namespace tremmox::tmreg {
namespace {

// Ten million 100-ns units make one second; every unit length below is a multiple of it.
constexpr uint64_t kSecond = 10000000ull;

// Stores the unit's length in 100-ns units and returns true, or returns false and leaves *size
// alone for any letter but w, d, h, m or s; upper-case letters are rejected.
bool UnitSize(char unit, uint64_t* size) {
  switch (unit) {
    case 'w': *size = 7 * 86400 * kSecond; return true;
    case 'd': *size = 86400 * kSecond; return true;
    case 'h': *size = 3600 * kSecond; return true;
    case 'm': *size = 60 * kSecond; return true;
    case 's': *size = kSecond; return true;
    default: return false;
  }
}

bool AllDigits(std::string_view text) {
  // An empty string counts as not all digits, so it never reaches the raw-count branch.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "10d1s" into 100-ns units.
bool ParseOffset(std::string_view text, uint64_t* offset) {
  uint64_t total = 0;
  size_t pos = 0;
  if (text.empty()) return false;
  while (pos < text.size()) {
    uint64_t number = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (__builtin_mul_overflow(number, 10u, &number) ||
          __builtin_add_overflow(number, static_cast<uint64_t>(text[pos] - '0'), &number)) {
        return false;
      }
      ++pos;
      ++digits;
    }
    uint64_t unit = 0;
    // Each amount needs at least one digit followed by a known unit, so "10" (no unit), "d5" (no
    // digits) and "10x" all fail; for "10d1s" the amounts are 10 × 864000000000 and 1 × 10000000,
    // giving 8640010000000.
    if (digits == 0 || pos >= text.size() || !UnitSize(text[pos], &unit)) return false;
    ++pos;
    uint64_t amount = 0;
    if (__builtin_mul_overflow(number, unit, &amount) ||
        __builtin_add_overflow(total, amount, &total)) {
      return false;
    }
  }
  *offset = total;
  return true;
}

}  // namespace

const char* const kTimeSyntaxHelp =
    "VALUE is one of: a count of 100-ns units since 1601-01-01 UTC "
    "(133579872000000000); an ISO-8601 UTC time (2024-04-15T12:00:00Z, "
    "2024-04-15T12:00:00.1234567Z); \"now\"; or now moved by a signed sum of "
    "whole amounts with units w (weeks), d (days), h (hours), m (minutes), "
    "s (seconds): -9d, -10d1s, +1h, -1w2d3h.";

bool ParseTimeArgument(std::string_view text, uint64_t now, uint64_t* fileTime,
                       std::string* error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (text.empty()) {
    *error = std::string("the time \"\" is empty. ") + kTimeSyntaxHelp;
    return false;
  }
  if (text == "now") {
    *fileTime = now;
    return true;
  }
  // All-digit text is taken as a raw count here, before ParseFileTime ever sees it.
  if (AllDigits(text)) {
    uint64_t value = 0;
    for (char c : text) {
      if (__builtin_mul_overflow(value, 10u, &value) ||
          __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
        *error = "the time " + quoted + " does not fit in 64 bits of 100-ns units";
        return false;
      }
    }
    *fileTime = value;
    return true;
  }
  if (text.front() == '+' || text.front() == '-') {
    uint64_t offset = 0;
    // Only the text after the sign goes to ParseOffset, so a lone sign or a second sign such as
    // "+-1d" fails there.
    if (!ParseOffset(text.substr(1), &offset)) {
      *error = "the relative time " + quoted +
               " is not a sign followed by amounts with units w, d, h, m or s (like -10d1s)";
      return false;
    }
    uint64_t result = 0;
    // Unsigned overflow marks both ends: subtracting past zero means a time before 1601, and
    // adding past the 64-bit maximum means one past the counter.
    const bool outside = text.front() == '+' ? __builtin_add_overflow(now, offset, &result)
                                             : __builtin_sub_overflow(now, offset, &result);
    if (outside) {
      *error = "the relative time " + quoted + " lies outside the years 1601 to 60056";
      return false;
    }
    *fileTime = result;
    return true;
  }
  if (const auto parsed = platform::ParseFileTime(text)) {
    *fileTime = *parsed;
    return true;
  }
  *error = "cannot read the time " + quoted + ". " + kTimeSyntaxHelp;
  return false;
}

}  // namespace tremmox::tmreg
