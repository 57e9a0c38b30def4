/*
 * Reports hidraw arrivals and removals as a ChangeSource built on a libudev netlink monitor.
 * OpenUdevWatch creates the context and monitor, filters them to the hidraw subsystem and enables
 * receiving, releasing both on any failure. UdevWatch then owns both and unrefs them when
 * destroyed. Callers wait on fd() and call Next until it returns false; each true result carries
 * one add or remove and its device node path.
 */
#include "platform/hid/udev_watch.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace tremmox::hid {
namespace {

class UdevWatch final : public ChangeSource {
 public:
  UdevWatch(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
  ~UdevWatch() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }

  int fd() const override { return udev_monitor_get_fd(monitor_); }

  // Unwanted events are consumed and dropped: other actions, events with no node, and paths of
  // TMHID_MAX_PATH bytes or more. The loop stops at the first add or remove.
  bool Next(TmHidChange* change) override {
    // The monitor's socket is non-blocking: null means nothing waits.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      const char* action = udev_device_get_action(device);
      const char* node = udev_device_get_devnode(device);
      TmHidChangeKind kind{};
      bool wanted = action != nullptr && node != nullptr && std::strlen(node) < TMHID_MAX_PATH;
      if (wanted && std::strcmp(action, "add") == 0)
        kind = TMHID_ARRIVED;
      else if (wanted && std::strcmp(action, "remove") == 0)
        kind = TMHID_REMOVED;
      else
        wanted = false;
      if (wanted) {
        change->kind = kind;
        // The buffer is zeroed so the bytes past the copied path are zero, not left over from an
        // earlier change.
        std::memset(change->path, 0, sizeof change->path);
        std::strcpy(change->path, node);
      }
      // Every received device is released, wanted or not, before returning.
      udev_device_unref(device);
      if (wanted) return true;
    }
    return false;
  }

 private:
  udev* const context_;          // owned
  udev_monitor* const monitor_;  // owned
};

}  // namespace

std::unique_ptr<ChangeSource> OpenUdevWatch(int* error) {
  udev* context = udev_new();
  if (context == nullptr) {
    *error = errno != 0 ? errno : ENOMEM;
    return nullptr;
  }
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  // The libudev calls return negative errno values. Keeping that sign convention lets one check
  // cover all three steps, and -result turns it into the positive errno.
  int result = monitor == nullptr ? -ENOTSUP : 0;
  if (result == 0) result = udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr);
  if (result >= 0) result = udev_monitor_enable_receiving(monitor);
  if (result < 0) {
    *error = -result;
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  // Until make_unique succeeds, the context and monitor have no owner, so a throw releases them
  // here before rethrowing.
  try {
    return std::make_unique<UdevWatch>(context, monitor);
  } catch (...) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    throw;
  }
}

}  // namespace tremmox::hid
