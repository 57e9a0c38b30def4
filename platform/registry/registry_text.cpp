/*
 * Converts between raw bytes and the escaped text that hive files hold, and between file times
 * (100-ns units since 1601-01-01 UTC) and text of the form YYYY-MM-DDTHH:MM:SS.fffffffZ.
 * EscapeRegistryText and UnescapeRegistryText are inverses: unescaping any escaped string gives
 * the original bytes. The time functions count days relative to 1970-01-01 through DaysFromCivil
 * and CivilFromDays and shift the result by kDaysFrom1601To1970.
 */
#include "platform/registry/registry_text.h"

#include <cstdio>

namespace tremmox::platform {
namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1601-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting January and February as part of the previous year puts any leap day at the end of the
  // counted year; the era division rounds toward minus infinity for negative years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: a day count since 1970-01-01 back to year, month and day.
void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12; ParseFileTime checks that before the call.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Accepts both letter cases, although EscapeRegistryText writes only uppercase; -1 marks a byte
// that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Reads exactly `count` decimal digits at text[*pos].
bool ReadDigits(std::string_view text, size_t* pos, size_t count, unsigned* value) {
  // *pos and *value change only on success, so a failed read leaves the position where it was.
  if (*pos + count > text.size()) return false;
  unsigned v = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[*pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *pos += count;
  *value = v;
  return true;
}

bool Expect(std::string_view text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

// Backslash, quote, newline, carriage return and tab get named escapes, every other control byte
// becomes \xHH (NUL gives \x00, 0x7F gives \x7F), and all other bytes, including those at 0x80 and
// above, are copied unchanged.
std::string EscapeRegistryText(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(byte)) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Appends to *out without clearing it and leaves what was appended so far on failure. A raw
// control byte, a trailing backslash, an unknown escape or \x without two hex digits fails.
bool UnescapeRegistryText(std::string_view escaped, std::string* out) {
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (IsControl(static_cast<unsigned char>(c))) return false;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        // i is at the x, so both digits at i + 1 and i + 2 must lie inside the text.
        if (i + 2 >= escaped.size()) return false;
        const int high = HexDigit(escaped[i + 1]);
        const int low = HexDigit(escaped[i + 2]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string FormatFileTime(uint64_t fileTime) {
  // For fileTime 0 the day count is 0, shifted to -134774 days from 1970, which is 1601-01-01,
  // giving 1601-01-01T00:00:00.0000000Z; the fraction is always printed with seven digits.
  const uint64_t seconds = fileTime / kUnitsPerSecond;
  const auto fraction = static_cast<unsigned>(fileTime % kUnitsPerSecond);
  const auto days = static_cast<int64_t>(seconds / kSecondsPerDay);
  const auto secondOfDay = static_cast<unsigned>(seconds % kSecondsPerDay);
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%07uZ",
                static_cast<long long>(year), month, day, secondOfDay / 3600,
                secondOfDay / 60 % 60, secondOfDay % 60, fraction);
  return text;
}

std::optional<uint64_t> ParseFileTime(std::string_view text) {
  size_t pos = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, &pos, 4, &year) || !Expect(text, &pos, '-') ||
      !ReadDigits(text, &pos, 2, &month) || !Expect(text, &pos, '-') ||
      !ReadDigits(text, &pos, 2, &day)) {
    return std::nullopt;
  }
  // A space is accepted in place of T between date and time.
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!ReadDigits(text, &pos, 2, &hour) || !Expect(text, &pos, ':') ||
      !ReadDigits(text, &pos, 2, &minute) || !Expect(text, &pos, ':') ||
      !ReadDigits(text, &pos, 2, &second)) {
    return std::nullopt;
  }
  unsigned fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t digits = 0;
    // At most seven fraction digits are read and then scaled to 100-ns units: .5 becomes 5 times
    // 10 six times, 5000000, half a second; an eighth digit stops the loop and then fails the Z
    // check.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 7) {
      fraction = fraction * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 7; ++digits) fraction *= 10;
  }
  if (!Expect(text, &pos, 'Z') || pos != text.size()) return std::nullopt;
  // The month range tests come before DaysInMonth in the || chain, so its table is indexed only
  // with 1..12; years before 1601 are refused so the day count below is never negative.
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  // 1601-01-01 gives DaysFromCivil -134774, so days is 0 and 1601-01-01T00:00:00Z parses to 0.
  const int64_t days = DaysFromCivil(year, month, day) + kDaysFrom1601To1970;
  const uint64_t seconds = static_cast<uint64_t>(days) * kSecondsPerDay + hour * 3600u +
                           minute * 60u + second;
  return seconds * kUnitsPerSecond + fraction;
}

}  // namespace tremmox::platform
