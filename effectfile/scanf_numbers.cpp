/*
 * Implements the two scanf-style field readers. Each skips white space through SkipSpace, whose
 * null result for an empty or blank field becomes kNoInput, then takes an optional sign and builds
 * a 64-bit magnitude that is clamped on every digit so it can never overflow. ReadDecimal
 * saturates that magnitude into int32_t, while ReadHex refuses any magnitude above 32 bits.
 */
#include "effectfile/scanf_numbers.h"

#include <cctype>
#include <climits>

namespace tremmox::effectfile {
namespace {

// Skips white space; returns null when nothing else follows.
const char* SkipSpace(const char* p) {
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0' ? nullptr : p;
}

// Returns -1 for any other character, which is what ends the digit loop in ReadHex.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

FieldRead ReadDecimal(const char* text, int32_t* value) {
  const char* p = SkipSpace(text);
  if (p == nullptr) return FieldRead::kNoInput;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // A sign needs a digit right after it: "-x" and "+ 5" both give kNoDigits.
  if (*p < '0' || *p > '9') return FieldRead::kNoDigits;
  // The magnitude saturates just above what int32_t can hold either way.
  constexpr uint64_t kCap = uint64_t{INT32_MAX} + 1;
  uint64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    // Once past kCap the magnitude stays at kCap + 1, so each step multiplies at most about 2^31
    // by 10 and 64 bits always suffice.
    if (magnitude > kCap) magnitude = kCap + 1;
  }
  if (negative) {
    *value = magnitude >= kCap ? INT32_MIN : -static_cast<int32_t>(magnitude);
  } else {
    *value = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
  }
  return FieldRead::kRead;
}

FieldRead ReadHex(const char* text, uint32_t* value) {
  const char* p = SkipSpace(text);
  if (p == nullptr) return FieldRead::kNoInput;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  bool sawDigit = false;
  // The prefix is only looked for after the sign, so "-0x10" reads as 0x10 negated.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    sawDigit = true;  // "0x" alone reads as 0
    p += 2;
  }
  uint64_t magnitude = 0;
  for (int d; (d = HexDigit(*p)) >= 0; ++p) {
    sawDigit = true;
    magnitude = magnitude * 16 + static_cast<uint64_t>(d);
    if (magnitude > UINT32_MAX) magnitude = uint64_t{UINT32_MAX} + 1;
  }
  if (!sawDigit) return FieldRead::kNoDigits;
  if (magnitude > UINT32_MAX) return FieldRead::kOutOfRange;
  const auto m = static_cast<uint32_t>(magnitude);
  *value = negative ? 0u - m : m;
  return FieldRead::kRead;
}

}  // namespace tremmox::effectfile
