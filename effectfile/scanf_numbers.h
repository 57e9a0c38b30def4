// Number readers for the attribute values of effect files. They read the way
// the scanf conversions "%d" and "%X" read a field: leading white space is
// skipped, an optional sign and (for hexadecimal) an optional "0x" or "0X"
// follow, then digits; reading stops at the first other character, and the
// rest of the text is ignored ("12ms" reads as 12, "0x10" as a decimal reads
// as 0).
//
// Out-of-range numbers do not wrap: scanf leaves them undefined, and glibc's
// wrap-around would turn an amplitude of 4294967297 into 1. Instead:
//   decimal      a value outside int32_t saturates to INT32_MIN or INT32_MAX,
//                as strtol does on a 32-bit long, so an out-of-range
//                amplitude or time is refused by its range check;
//   hexadecimal  a magnitude above 0xFFFFFFFF, whatever its sign, is refused
//                (kOutOfRange): a zone mask has no range check after it, and
//                a saturated mask would switch on every zone. A smaller
//                magnitude with a minus sign is negated modulo 2^32 ("-1"
//                reads as 0xFFFFFFFF), as "%X" does.
//
// White space is what isspace() says in the current locale, as for scanf.
// Pure functions; thread-safe.
#ifndef TREMMOX_EFFECTFILE_SCANF_NUMBERS_H
#define TREMMOX_EFFECTFILE_SCANF_NUMBERS_H

#include <cstdint>

namespace tremmox::effectfile {

// How a field read went, in the terms of scanf's return value.
enum class FieldRead {
  kRead,      // a number was read (scanf returns 1)
  kNoDigits,  // the field starts with something that is not a number (0)
  kNoInput,   // the text is empty or white space only (EOF)
  kOutOfRange,  // hexadecimal only: digits for more than 32 bits
};

// Reads a decimal number as "%d" does. *value is written only on kRead.
FieldRead ReadDecimal(const char* text, int32_t* value);

// Reads a hexadecimal number as "%X" does. "0x" followed by no hexadecimal
// digit reads as 0 (its "0" is the digit). A magnitude above 0xFFFFFFFF
// gives kOutOfRange. *value is written only on kRead.
FieldRead ReadHex(const char* text, uint32_t* value);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_SCANF_NUMBERS_H
