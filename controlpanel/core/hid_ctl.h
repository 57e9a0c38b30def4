// HidCtl: the panel's HID controller. It keeps the list of present HID
// devices, rescans it on every change notification of the HID services
// module (its monitor descriptor on a QSocketNotifier) and once right after
// Start(), and reports to the device link through three events:
//
// Per scan, in this order: for each listed device that is gone, OnDeviceUnplug
// (the object still exists), then its removal from the list unless it is
// checked out; new devices are appended; finally OnDeviceChange once when
// anything was removed or added, and always after the start-up scan. A
// notification that arrives while a scan runs starts no second scan inside
// it; it is taken up by one more scan right after.
//
// Runs on the thread of its event loop; not thread-safe.
#ifndef TREMMOX_CONTROLPANEL_CORE_HID_CTL_H
#define TREMMOX_CONTROLPANEL_CORE_HID_CTL_H

#include <QObject>

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controlpanel/core/hid_device.h"

class QSocketNotifier;

namespace tremmox::panel {

class HidCtl : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxChangesPerWake = 32;
  static constexpr int kMinScanGapMs = 100;
  static constexpr int kQuietMonitorMs = 250;
  static constexpr int kOpenRetryMs = 1000;
  static constexpr int kOpenRetryMaxMs = 30000;
  // Retries of a device that times out while opened; < 0: without end.
  void SetOpenRetries(int retries) { open_retry_limit_ = retries; }

  // `hid` must outlive the controller (HidServicesTable::Process() does).
  explicit HidCtl(const HidServicesTable& hid, QObject* parent = nullptr);
  ~HidCtl() override;  // destroys every device, checked out or not

  // The events (the device link sets them before Start).
  // Enumerate event: answer false to stop the enumeration.
  std::function<bool(HidDevice& device, int index)> OnEnumerate;
  std::function<void()> OnDeviceChange;
  std::function<void(HidDevice& device)> OnDeviceUnplug;

  // Opens the module's monitor and posts the start-up scan (it runs once the
  // event loop runs). False when the monitor cannot be opened: the start-up
  // scan still runs, but later changes are not noticed.
  bool Start();

  // Calls OnEnumerate(device, index) for every plugged device in list order,
  // stopping when it answers false. Afterwards a device that was not checked
  // out has its handle closed.
  void Enumerate();

  // Marks the device at `index` checked out and stores it in *device. False
  // for an index outside the list or a device already checked out.
  bool CheckOutByIndex(int index, HidDevice** device);

  // Closes the device's handles; a plugged device becomes available again, a
  // device that is gone is destroyed. *device is set to null.
  void CheckIn(HidDevice** device);

  int Count() const { return static_cast<int>(devices_.size()); }
  // Scans done so far (tests and tmseat wait on scanned()).
  int ScanCount() const { return scans_; }
  // Devices that timed out while being opened and will be tried again.
  int PendingOpens() const { return static_cast<int>(open_retries_.size()); }

 signals:
  // After each scan, once its events were handled.
  void scanned();

 private:
  void Scan(bool startup);
  // Runs a scan now, or once kMinScanGapMs have passed since the last one.
  void RequestScan();
  void OnMonitorReadable();

  const HidServicesTable& hid_;
  std::vector<std::unique_ptr<HidDevice>> devices_;
  TmHidMonitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  bool scanning_ = false;
  bool rescan_pending_ = false;
  int scans_ = 0;
  bool scan_timer_armed_ = false;
  qint64 last_scan_ms_ = -1;
  std::map<std::string, int> open_retries_;  // path -> failed opens so far
  int open_retry_limit_ = -1;
  QTimer* open_retry_timer_ = nullptr;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_HID_CTL_H
