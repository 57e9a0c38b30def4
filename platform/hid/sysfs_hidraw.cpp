#include "platform/hid/sysfs_hidraw.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/hid/report_descriptor.h"

namespace tremmox::hid {
namespace {

namespace fs = std::filesystem;

// Reads at most `limit` bytes of a sysfs attribute.
std::optional<std::string> ReadAttribute(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// Parses a whole number in `base`, ignoring surrounding blanks and the
// newline sysfs appends; nullopt when it is empty, malformed or above `max`.
std::optional<uint32_t> ParseNumber(std::string_view text, int base, uint32_t max) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(s.c_str(), &end, base);
  if (errno != 0 || end != s.c_str() + s.size() || s[0] == '-' || s[0] == '+') return std::nullopt;
  if (value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> ReadNumber(const fs::path& path, int base, uint32_t max) {
  const auto text = ReadAttribute(path, 32);
  if (!text) return std::nullopt;
  return ParseNumber(*text, base, max);
}

bool IsHidrawName(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 6) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  for (const char c : name.substr(kPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// Finds "HID_ID=bbbb:vvvvvvvv:pppppppp" among the uevent lines.
bool ParseHidId(std::string_view uevent, HidrawSysfsInfo* info) {
  constexpr std::string_view kKey = "HID_ID=";
  while (!uevent.empty()) {
    const size_t eol = uevent.find('\n');
    const std::string_view line = uevent.substr(0, eol);
    uevent = eol == std::string_view::npos ? std::string_view() : uevent.substr(eol + 1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    const std::string_view value = line.substr(kKey.size());
    const size_t c1 = value.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : value.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    const auto bus = ParseNumber(value.substr(0, c1), 16, 0xFFFF);
    const auto vendor = ParseNumber(value.substr(c1 + 1, c2 - c1 - 1), 16, 0xFFFF);
    const auto product = ParseNumber(value.substr(c2 + 1), 16, 0xFFFF);
    if (!bus || !vendor || !product) return false;
    info->bus_type = static_cast<uint16_t>(*bus);
    info->vendor = static_cast<uint16_t>(*vendor);
    info->product = static_cast<uint16_t>(*product);
    return true;
  }
  return false;
}

// Walks up from the HID device directory to the USB device that carries it
// (the first ancestor with bcdDevice, busnum and devnum), without leaving
// the sysfs root.
void FindUsbDevice(const fs::path& root, const fs::path& hid_dir, HidrawSysfsInfo* info) {
  std::error_code ec;
  const fs::path canonical_root = fs::weakly_canonical(root, ec);
  if (ec) return;
  const std::string root_text = canonical_root.string();
  for (fs::path dir = hid_dir.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
    const std::string text = dir.string();
    if (text.size() <= root_text.size() || text.compare(0, root_text.size(), root_text) != 0)
      return;
    if (!fs::exists(dir / "bcdDevice", ec)) continue;
    const auto version = ReadNumber(dir / "bcdDevice", 16, 0xFFFF);
    const auto bus = ReadNumber(dir / "busnum", 10, 0xFF);
    const auto address = ReadNumber(dir / "devnum", 10, 0xFF);
    if (!version || !bus || !address) return;
    info->version = static_cast<uint16_t>(*version);
    info->has_usb_device = true;
    info->usb_bus = static_cast<uint8_t>(*bus);
    info->usb_address = static_cast<uint8_t>(*address);
    return;
  }
}

}  // namespace

std::string SysfsRoot() {
  const char* root = std::getenv("TREMMOX_SYSFS_ROOT");
  return root != nullptr && root[0] != '\0' ? std::string(root) : std::string("/sys");
}

int ReadHidrawSysfs(const std::string& root, const std::string& name, HidrawSysfsInfo* info) {
  if (!IsHidrawName(name)) return ENOENT;
  const fs::path node = fs::path(root) / "class" / "hidraw" / name;
  std::error_code ec;
  const fs::path hid_dir = fs::canonical(node / "device", ec);
  if (ec) return fs::exists(node, ec) ? EIO : ENOENT;

  HidrawSysfsInfo result;
  const auto uevent = ReadAttribute(hid_dir / "uevent", 4096);
  if (!uevent || !ParseHidId(*uevent, &result)) return EIO;

  // One byte more than the largest descriptor, so that an oversize one shows.
  if (auto descriptor = ReadAttribute(hid_dir / "report_descriptor", kMaxDescriptorBytes + 1))
    result.report_descriptor.assign(descriptor->begin(), descriptor->end());

  // Only a USB HID device has a USB device above it that is its own; a
  // Bluetooth device may sit below a USB adapter whose bcdDevice is not its.
  if (result.bus_type == kBusUsb) FindUsbDevice(root, hid_dir, &result);

  *info = std::move(result);
  return 0;
}

}  // namespace tremmox::hid
