#include "controlpanel/core/hid_ctl.h"

#include <QSocketNotifier>
#include <QDateTime>
#include <QTimer>

#include <cerrno>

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
  // The scan compares the whole list, so the changes themselves only say
  // that one is due. A bounded number per wake-up: a module that always has
  // one more cannot hold the thread.
  TmHidChange change{};
  int taken = 0;
  while (taken < kMaxChangesPerWake && hid_.TmHid_MonitorNext(monitor_, &change) == 1) ++taken;
  if (taken == 0) {
    // Readable with nothing behind it: stop watching for a while instead of
    // waking up again at once.
    notifier_->setEnabled(false);
    QTimer::singleShot(kQuietMonitorMs, this, [this] {
      if (notifier_ != nullptr) notifier_->setEnabled(true);
    });
    return;
  }
  RequestScan();
}

void HidCtl::RequestScan() {
  if (scanning_) {
    rescan_pending_ = true;
    return;
  }
  if (scan_timer_armed_) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const qint64 wait = last_scan_ms_ < 0 ? 0 : last_scan_ms_ + kMinScanGapMs - now;
  if (wait <= 0) {
    Scan(false);
    return;
  }
  scan_timer_armed_ = true;
  QTimer::singleShot(static_cast<int>(std::min<qint64>(wait, kMinScanGapMs)), this, [this] {
    scan_timer_armed_ = false;
    RequestScan();
  });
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
    if (!device->IsValid()) {
      // Left already, or not ours to open: forgotten. A device that did not
      // answer in time is tried again by a few later scans.
      if (device->LastError() == ETIMEDOUT) {
        auto it = open_retries_.try_emplace(path, 0).first;
        ++it->second;
        if (open_retry_limit_ >= 0 && it->second > open_retry_limit_) {
          // Given up: the link hears of it as of any change.
          open_retries_.erase(it);
          changed = true;
        }
      } else if (open_retries_.erase(path) > 0) {
        changed = true;
      }
      continue;
    }
    open_retries_.erase(path);
    device->CloseHandles();
    devices_.push_back(std::move(device));
    changed = true;
  }

  // Paths that are no longer present need no retry.
  for (auto it = open_retries_.begin(); it != open_retries_.end();)
    it = present_set.count(it->first) == 0 ? open_retries_.erase(it) : std::next(it);

  if ((changed || startup) && OnDeviceChange) OnDeviceChange();
  scanning_ = false;
  last_scan_ms_ = QDateTime::currentMSecsSinceEpoch();
  ++scans_;
  if (!open_retries_.empty()) {
    if (open_retry_timer_ == nullptr) {
      open_retry_timer_ = new QTimer(this);
      open_retry_timer_->setSingleShot(true);
      connect(open_retry_timer_, &QTimer::timeout, this, &HidCtl::RequestScan);
    }
    if (!open_retry_timer_->isActive()) {
      // The pause grows with the failures of the device tried least so far.
      int fewest = open_retries_.begin()->second;
      for (const auto& [p, failures] : open_retries_) fewest = std::min(fewest, failures);
      int pause = kOpenRetryMs;
      for (int i = 1; i < fewest && pause < kOpenRetryMaxMs; ++i) pause *= 2;
      open_retry_timer_->start(std::min(pause, kOpenRetryMaxMs));
    }
  }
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
