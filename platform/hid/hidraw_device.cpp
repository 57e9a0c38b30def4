/*
 * Opens Linux hidraw nodes as TmHidDevice objects and finds them. EnumerateHidrawPaths asks udev
 * for the device nodes of the hidraw subsystem and sorts them by node number. OpenHidrawDevice
 * resolves a path, opens it, checks that it is a character device and reads its identity and
 * report descriptor from sysfs, falling back to the node's own ioctl for the descriptor. It then
 * hands the descriptor to HidrawDevice, which parses it once at construction. ReadHidrawIdentity
 * and HidrawNodeIsSeat read sysfs only and never open the node.
 */
#include "platform/hid/hidraw_device.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/hid/last_error.h"
#include "platform/hid/sysfs_hidraw.h"
#include "platform/hid/usb_strings.h"
#include "tremmox/seat_ids.h"

namespace tremmox::hid {
namespace {

// The ioctl request number carries the buffer length in 14 bits.
constexpr uint32_t kMaxIoctlLength = (1u << 14) - 1;

// Owns the descriptor fd from OpenHidrawDevice and closes it on destruction. The sysfs info and
// the parse result are fixed at construction, so GetIdentity and GetCaps only replay them.
class HidrawDevice final : public TmHidDevice {
 public:
  HidrawDevice(int fd, HidrawSysfsInfo info) : fd_(fd), info_(std::move(info)) {
    // An empty descriptor, when neither sysfs nor the ioctl gave one, parses as kEmpty, which
    // GetCaps later turns into EIO.
    descriptor_error_ = ParseReportDescriptor(info_.report_descriptor.data(),
                                              info_.report_descriptor.size(), &caps_);
  }
  ~HidrawDevice() override { close(fd_); }

  int Write(const uint8_t* report, uint32_t length, uint32_t* written) override {
    // A short write is not an error: *written may be less than length, and the caller sees the
    // count.
    const ssize_t n = write(fd_, report, length);
    if (n < 0) return DeviceErrno(errno);
    *written = static_cast<uint32_t>(n);
    return 0;
  }

  int GetIdentity(DeviceIdentity* identity) override {
    *identity = {info_.vendor, info_.product, info_.version};
    return 0;
  }

  int GetCaps(ReportCaps* caps) override {
    // A descriptor that failed to parse leaves caps_ unset, so no lengths are ever reported from
    // it.
    if (descriptor_error_ != DescriptorError::kNone) return EIO;
    *caps = caps_;
    return 0;
  }

  int GetIndexedString(uint32_t index, std::u16string* text) override {
    // Strings come from the USB device that sysfs located; a node without one has no strings at
    // all.
    if (!info_.has_usb_device) return ENOENT;
    return ReadUsbString(info_.usb_bus, info_.usb_address, index, text);
  }

  int SetFeature(const uint8_t* report, uint32_t length) override {
    // HIDIOCSFEATURE(length) encodes the length in the request number, so more than 16383 bytes
    // cannot be expressed.
    if (length > kMaxIoctlLength) return EMSGSIZE;
    // The ioctl takes a writable buffer even for sending.
    std::vector<uint8_t> buffer(report, report + length);
    if (ioctl(fd_, HIDIOCSFEATURE(length), buffer.data()) < 0) return DeviceErrno(errno);
    return 0;
  }

  int GetFeature(uint8_t* report, uint32_t length) override {
    if (length > kMaxIoctlLength) return EMSGSIZE;
    std::vector<uint8_t> buffer(length, 0);
    // Byte 0 carries the report identifier that the kernel asks the device for; the rest of the
    // buffer starts zeroed.
    buffer[0] = report[0];
    // n, the count the kernel returned, is not compared with length, because the zero-filled
    // buffer is copied in full.
    const int n = ioctl(fd_, HIDIOCGFEATURE(length), buffer.data());
    if (n < 0) return DeviceErrno(errno);
    // A shorter answer leaves zeros behind it.
    std::memcpy(report, buffer.data(), length);
    return 0;
  }

 private:
  const int fd_;  // owned
  const HidrawSysfsInfo info_;
  ReportCaps caps_;
  DescriptorError descriptor_error_;
};

// The descriptor from the node itself, for a kernel whose sysfs lacks it.
std::vector<uint8_t> DescriptorFromIoctl(int fd) {
  int size = 0;
  // A size outside 1..HID_MAX_DESCRIPTOR_SIZE is rejected, which also bounds the copy out of the
  // fixed value array below.
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
    return {};
  // The struct holds a HID_MAX_DESCRIPTOR_SIZE-byte array, so it is kept on the heap rather than
  // the stack.
  auto descriptor = std::make_unique<hidraw_report_descriptor>();
  descriptor->size = static_cast<uint32_t>(size);
  if (ioctl(fd, HIDIOCGRDESC, descriptor.get()) < 0) return {};
  return std::vector<uint8_t>(descriptor->value, descriptor->value + size);
}

// Reads the number after the six characters of "hidraw" in the basename: "/dev/hidraw10" gives 10.
// A path without a slash is read from its start.
int NodeNumber(const std::string& path) {
  const size_t slash = path.rfind('/');
  const char* digits = path.c_str() + (slash == std::string::npos ? 0 : slash + 1) + 6;
  return static_cast<int>(std::strtol(digits, nullptr, 10));
}

}  // namespace

std::vector<std::string> EnumerateHidrawPaths() {
  std::vector<std::string> paths;
  udev* context = udev_new();
  if (context == nullptr) return paths;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  if (enumerate != nullptr && udev_enumerate_add_match_subsystem(enumerate, "hidraw") >= 0 &&
      udev_enumerate_scan_devices(enumerate) >= 0) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (device == nullptr) continue;
      if (const char* node = udev_device_get_devnode(device)) paths.emplace_back(node);
      udev_device_unref(device);
    }
  }
  if (enumerate != nullptr) udev_enumerate_unref(enumerate);
  udev_unref(context);
  // udev lists by name, which puts hidraw10 before hidraw2.
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return NodeNumber(a) < NodeNumber(b);
  });
  return paths;
}

int OpenHidrawDevice(const std::string& path, std::unique_ptr<TmHidDevice>* device) {
  char resolved[PATH_MAX];
  // Resolving symlinks makes the basename the kernel's node name, which is the key of the sysfs
  // lookup below.
  if (realpath(path.c_str(), resolved) == nullptr) return errno;
  const int fd = open(resolved, O_RDWR | O_CLOEXEC);
  // ENXIO on a device node means no device is behind it any more, so it is reported as ENODEV.
  if (fd < 0) return errno == ENXIO ? ENODEV : errno;

  struct stat st {};
  // A regular file or a directory at the path is refused as not a device.
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    close(fd);
    return ENODEV;
  }
  const char* slash = std::strrchr(resolved, '/');
  HidrawSysfsInfo info;
  if (const int error = ReadHidrawSysfs(SysfsRoot(), slash + 1, &info); error != 0) {
    close(fd);
    // The node opened but its sysfs entry is missing, so the device left in between.
    return error == ENOENT ? ENODEV : error;
  }
  if (info.report_descriptor.empty()) info.report_descriptor = DescriptorFromIoctl(fd);
  // If construction throws, the descriptor is closed here before the exception moves on. On
  // success, HidrawDevice owns fd.
  try {
    *device = std::make_unique<HidrawDevice>(fd, std::move(info));
  } catch (...) {
    close(fd);
    throw;
  }
  return 0;
}

int ReadHidrawIdentity(const std::string& path, DeviceIdentity* identity) {
  char resolved[PATH_MAX];
  // When the path cannot be resolved, the basename of the given string is still tried, so a bare
  // "hidraw3" can still be looked up.
  const char* name = realpath(path.c_str(), resolved) != nullptr ? resolved : path.c_str();
  const char* slash = std::strrchr(name, '/');
  HidrawSysfsInfo info;
  if (const int error = ReadHidrawSysfs(SysfsRoot(), slash != nullptr ? slash + 1 : name, &info))
    return error;
  identity->vendor = info.vendor;
  identity->product = info.product;
  identity->version = info.version;
  return 0;
}

bool HidrawNodeIsSeat(const std::string& path) {
  DeviceIdentity identity;
  // Any sysfs failure counts as not a seat.
  return ReadHidrawIdentity(path, &identity) == 0 &&
         TmSeat_IsSupported(identity.vendor, identity.product) != 0;
}

}  // namespace tremmox::hid
