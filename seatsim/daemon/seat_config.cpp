/*
 * Parses seat configuration from flag specs and from config files. ApplySeatKey is the one setter
 * used by both ApplySeatSpec, for comma-separated items, and LoadSeatConfigFile, for section and
 * line input; it checks each value's range. DefaultSeat seeds every new seat, and ValidateSeats
 * checks the assembled list. Errors are returned as text, with an empty string meaning success.
 */
#include "seatsim/daemon/seat_config.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>

#include "tremmox/utf16.h"

namespace tremmox::seatsim {

namespace {

// Stripping '\r' lets files with CRLF line endings parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ParseNumber(std::string_view text, uint64_t max, uint64_t* out) {
  int base = 10;
  // Requiring more than two characters means a bare "0x" stays decimal and fails at 'x'. "0x1F"
  // parses as 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // Rejects empty text, trailing characters, overflow, and values above `max`; from_chars on an
  // unsigned type also refuses a sign.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max) return false;
  *out = v;
  return true;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace


SeatConfig DefaultSeat(size_t index) {
  SeatConfig seat;
  seat.name = "seat" + std::to_string(index);
  char number[16];
  // Index 0 gives "000001". The modulo keeps six digits, so index 999999 wraps to "000000".
  std::snprintf(number, sizeof(number), "%06zu", (index + 1) % 1000000);
  seat.strings[5] = u"TMX-";
  Utf8ToUtf16(number, &seat.strings[6]);
  return seat;
}

std::string ApplySeatKey(SeatConfig* seat, std::string_view key, std::string_view value) {
  key = Trim(key);
  value = Trim(value);
  uint64_t n = 0;
  // The lower bound is checked only after a successful parse, so both failures produce the same
  // message.
  auto number16 = [&](uint16_t* field, uint64_t min, uint64_t max) -> std::string {
    if (!ParseNumber(value, max, &n) || n < min) {
      return std::string(key) + ": expected a number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", got \"" + std::string(value) + "\"";
    }
    *field = static_cast<uint16_t>(n);
    return {};
  };
  if (key == "name") {
    if (!ValidName(value)) return "name: letters, digits and '_' only, 1 to 32 of them";
    // An empty eeprom value keeps the block in memory only.
    seat->name = value;
    return {};
  }
  if (key == "vendor") return number16(&seat->vendor, 0, 0xFFFF);
  if (key == "product") return number16(&seat->product, 0, 0xFFFF);
  if (key == "version") return number16(&seat->version, 0, 0xFFFF);
  // Reports travel in one protocol message each; 4096 bytes is far above
  // what any seat uses.
  if (key == "input-length") return number16(&seat->input_length, 0, 4096);
  if (key == "output-length") return number16(&seat->output_length, 1, 4096);
  if (key == "feature-length") return number16(&seat->feature_length, 1, 4096);
  if (key == "eeprom") {
    seat->eeprom_path = value;
    return {};
  }
  if (key == "restart-delay-ms") {
    if (!ParseNumber(value, 600000, &n)) return "restart-delay-ms: expected 0 to 600000";
    seat->restart_delay_ms = static_cast<uint32_t>(n);
    return {};
  }
  if (key == "frames") {
    if (!ParseNumber(value, 10'000'000, &n) || n == 0) return "frames: expected 1 to 10000000";
    seat->frame_capacity = static_cast<uint32_t>(n);
    return {};
  }
  if (key == "uhid") {
    if (!ParseNumber(value, 1, &n)) return "uhid: expected 0 or 1";
    seat->uhid = n == 1;
    return {};
  }
  // The index follows "string" directly and may be hex: "string0x10" sets string 16. A bare
  // "string" fails on the empty index.
  if (key.substr(0, 6) == "string") {
    if (!ParseNumber(key.substr(6), 255, &n)) return std::string(key) + ": string index 0 to 255";
    std::u16string text;
    if (!Utf8ToUtf16(value, &text)) return std::string(key) + ": not UTF-8";
    // The limit counts UTF-16 code units, so a character outside the BMP counts as two.
    if (text.size() > 126) return std::string(key) + ": at most 126 characters";
    seat->strings[static_cast<uint32_t>(n)] = std::move(text);
    return {};
  }
  return "unknown key \"" + std::string(key) + "\"";
}

std::string ApplySeatSpec(SeatConfig* seat, std::string_view spec) {
  while (!spec.empty()) {
    const size_t comma = spec.find(',');
    const std::string_view item = spec.substr(0, comma);
    spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    // Blank items are skipped, so doubled or trailing commas are accepted.
    if (Trim(item).empty()) continue;
    // Only the first '=' splits the item, so a value may itself contain '='.
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) return "expected key=value, got \"" + std::string(item) + "\"";
    if (std::string err = ApplySeatKey(seat, item.substr(0, eq), item.substr(eq + 1)); !err.empty()) {
      return err;
    }
  }
  return {};
}

std::string LoadSeatConfigFile(const std::string& path, std::vector<SeatConfig>* seats) {
  std::ifstream in(path);
  if (!in) return path + ": cannot open";
  std::vector<SeatConfig> added;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const std::string_view s = Trim(line);
    if (s.empty() || s.front() == '#') continue;
    if (s.front() == '[') {
      if (s.back() != ']') return where + "expected [name]";
      // The new seat is numbered after both the existing seats and those already added from this
      // file.
      added.push_back(DefaultSeat(seats->size() + added.size()));
      // The bracketed text goes through the name key, so "[]" or "[a b]" fails name validation.
      if (std::string err = ApplySeatKey(&added.back(), "name", s.substr(1, s.size() - 2)); !err.empty()) {
        return where + err;
      }
      continue;
    }
    if (added.empty()) return where + "a key before the first [seat]";
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) return where + "expected key = value";
    if (std::string err = ApplySeatKey(&added.back(), s.substr(0, eq), s.substr(eq + 1)); !err.empty()) {
      return where + err;
    }
  }
  // Seats are appended only if the whole file parsed, so on any error *seats is left unchanged.
  seats->insert(seats->end(), added.begin(), added.end());
  return {};
}

std::string ValidateSeats(const std::vector<SeatConfig>& seats) {
  if (seats.empty()) return "no seat configured";
  // Checks only the seat count and duplicate names.
  if (seats.size() > 64) return "at most 64 seats";
  std::set<std::string> names;
  for (const SeatConfig& s : seats) {
    if (!names.insert(s.name).second) return "seat name \"" + s.name + "\" used twice";
  }
  return {};
}

}  // namespace tremmox::seatsim
