#include "controlpanel/core/hid_ctl.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <set>
#include <string>

namespace tremmox::panel {

HidCtl::HidCtl(const HidServicesTable& hid, QObject* parent) : QObject(parent), hid_(hid) {}

HidCtl::~HidCtl() {
  delete notifier_;
  notifier_ = nullptr;
  if (monitor_ != nullptr) hid_.TmHid_MonitorClose(monitor_);
  devices_.clear();
}

bool HidCtl::Start() {
  if (hid_.Complete() && monitor_ == nullptr && hid_.TmHid_MonitorOpen != nullptr &&
      hid_.TmHid_MonitorFd != nullptr && hid_.TmHid_MonitorNext != nullptr &&
      hid_.TmHid_MonitorClose != nullptr) {
    monitor_ = hid_.TmHid_MonitorOpen();
    if (monitor_ != nullptr) {
      notifier_ = new QSocketNotifier(hid_.TmHid_MonitorFd(monitor_), QSocketNotifier::Read, this);
      connect(notifier_, &QSocketNotifier::activated, this, &HidCtl::OnMonitorReadable);
    }
  }
  // The start-up scan runs once the event loop runs.
  QTimer::singleShot(0, this, [this] { Scan(true); });
  return monitor_ != nullptr;
}

void HidCtl::OnMonitorReadable() {
  // Take every waiting change: the scan compares the whole list anyway.
  TmHidChange change{};
  while (hid_.TmHid_MonitorNext(monitor_, &change) == 1) {
  }
  if (scanning_) {
    rescan_pending_ = true;
    return;
  }
  Scan(false);
}

void HidCtl::Scan(bool startup) {
  scanning_ = true;
  std::vector<std::string> present;
  if (hid_.Complete()) {
    if (TmHidDeviceList* list = hid_.TmHid_EnumeratePresent()) {
      const uint32_t count = hid_.TmHid_DeviceListCount(list);
      for (uint32_t i = 0; i < count; ++i)
        if (const char* path = hid_.TmHid_DeviceListPath(list, i)) present.emplace_back(path);
      hid_.TmHid_FreeDeviceList(list);
    }
  }
  const std::set<std::string> present_set(present.begin(), present.end());
  bool changed = false;

  // Devices that are gone: their unplug event while the object exists, then
  // removal unless checked out (a checked-out one goes at its check-in).
  std::vector<HidDevice*> gone;
  for (const auto& device : devices_)
    if (device->plugged_ && present_set.count(device->path_) == 0) gone.push_back(device.get());
  for (HidDevice* device : gone) {
    changed = true;
    device->plugged_ = false;
    if (OnDeviceUnplug) OnDeviceUnplug(*device);
    // The handler may have checked it in, which destroyed it.
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [device](const auto& d) { return d.get() == device; });
    if (it != devices_.end() && !(*it)->checked_out_) devices_.erase(it);
  }

  // Devices that arrived, in the module's order.
  for (const std::string& path : present) {
    const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) {
      return d->path_ == path && d->plugged_;
    });
    if (known) continue;
    auto device = std::make_unique<HidDevice>(hid_, path);
    if (!device->IsValid()) continue;  // left already, or not ours to open
    device->CloseHandles();
    devices_.push_back(std::move(device));
    changed = true;
  }

  if ((changed || startup) && OnDeviceChange) OnDeviceChange();
  scanning_ = false;
  ++scans_;
  emit scanned();
  if (rescan_pending_) {
    rescan_pending_ = false;
    QTimer::singleShot(0, this, [this] { Scan(false); });
  }
}

void HidCtl::Enumerate() {
  // Index-based: the handler may check devices out (never in) while we go.
  for (size_t i = 0; i < devices_.size(); ++i) {
    HidDevice* device = devices_[i].get();
    if (!device->plugged_) continue;
    const bool had_handle = device->HasHandle();
    if (!had_handle) device->OpenHandle();
    const bool go_on = OnEnumerate ? OnEnumerate(*device, static_cast<int>(i)) : true;
    if (i < devices_.size() && devices_[i].get() == device && !device->checked_out_)
      device->CloseHandles();
    if (!go_on) break;
  }
}

bool HidCtl::CheckOutByIndex(int index, HidDevice** device) {
  if (index < 0 || index >= Count()) return false;
  HidDevice* d = devices_[static_cast<size_t>(index)].get();
  if (d->checked_out_ || !d->plugged_) return false;
  if (!d->OpenHandle()) return false;
  d->checked_out_ = true;
  *device = d;
  return true;
}

void HidCtl::CheckIn(HidDevice** device) {
  if (device == nullptr || *device == nullptr) return;
  HidDevice* d = *device;
  *device = nullptr;
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [d](const auto& p) { return p.get() == d; });
  if (it == devices_.end()) return;
  d->CloseHandles();
  d->checked_out_ = false;
  if (!d->plugged_) devices_.erase(it);
}

}  // namespace tremmox::panel
