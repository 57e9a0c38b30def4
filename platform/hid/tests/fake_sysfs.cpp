/*
 * Builds a throwaway sysfs-like tree in a temporary directory. The constructor creates a unique
 * root, AddHidraw and AddUsbDevice write attribute files and the class/hidraw and device links
 * beneath it, and the destructor deletes the whole tree.
 */
#include "platform/hid/tests/fake_sysfs.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace tremmox::hid::testing {

namespace fs = std::filesystem;

namespace {

// Missing parent directories are created first, so an attribute at any depth is written in one
// call; the text is written exactly as given, with no newline added.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

FakeSysfs::FakeSysfs() {
  char pattern[] = "/tmp/tremmox-sysfs-XXXXXX";
  // mkdtemp replaces the XXXXXX in place; without a directory no tree can be built, so
  // construction throws.
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

FakeSysfs::~FakeSysfs() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(root_, ec);
}

fs::path FakeSysfs::AddHidraw(const std::string& device_dir, const std::string& name,
                              const std::string& uevent, const std::vector<uint8_t>& descriptor) {
  const fs::path hid = root_ / "devices" / device_dir;
  WriteFile(hid / "uevent", uevent);
  WriteFile(hid / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
  const fs::path node = hid / "hidraw" / name;
  fs::create_directories(node);
  // From <hid>/hidraw/<name>, "../.." climbs back to the HID device directory, as the kernel's
  // device link does.
  fs::create_directory_symlink("../..", node / "device");
  fs::create_directories(root_ / "class" / "hidraw");
  // The link is relative to class/hidraw, e.g. "../../devices/<device_dir>/hidraw/hidrawN", so it
  // still resolves wherever the root directory is.
  fs::create_directory_symlink(fs::relative(node, root_ / "class" / "hidraw"),
                               root_ / "class" / "hidraw" / name);
  return hid;
}

void FakeSysfs::AddUsbDevice(const std::string& dir, const std::string& bcd,
                             const std::string& bus, const std::string& address) {
  const fs::path usb = root_ / "devices" / dir;
  // Values end in a newline, as kernel attributes do; the sysfs reader strips it.
  WriteFile(usb / "bcdDevice", bcd + "\n");
  WriteFile(usb / "busnum", bus + "\n");
  WriteFile(usb / "devnum", address + "\n");
  WriteFile(usb / "idVendor", "231d\n");
}

}  // namespace tremmox::hid::testing
