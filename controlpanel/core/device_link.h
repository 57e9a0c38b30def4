// The device link of the main window: links the seat (vendor 0x231D, product
// 0x2002) that HidCtl finds, follows its plugging and unplugging, reads its
// parameter block with retries on Timer1, switches the view between its
// connected and disconnected presentation, and creates the tmApi object at
// each connection to show the library's version.
#ifndef TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H
#define TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H

#include <QObject>
#include <QTimer>

#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/link_state.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/param_protocol.h"
#include "controlpanel/core/panel_view.h"

namespace tremmox::panel {

constexpr uint16_t kSeatVendorId = 0x231D;
constexpr uint16_t kSeatProductId = 0x2002;
constexpr int kReadAttempts = 6;

// The panel links only this vendor and product pair.
inline bool IsSeat(const HidDevice& device) {
  return device.VendorID() == kSeatVendorId && device.ProductID() == kSeatProductId;
}

class DeviceLink : public QObject {
  Q_OBJECT
 public:
  // Sets HidCtl's three events to the handlers below. `ctl`, `view` and
  // `data` must outlive the link.
  DeviceLink(HidCtl& ctl, PanelView& view, TdmKrvMainData& data, QObject* parent = nullptr);
  // Checks the seat in (the window's FormDestroy calls tmClose itself
  // through CloseLibrary()).
  ~DeviceLink() override;

  // Whether SetConnected creates the tmApi object (the window: yes; tmseat:
  // no, it shows no library version).
  void SetLibraryEnabled(bool enabled) { library_enabled_ = enabled; }

  // Handlers of HidCtl's events.
  bool HidCtlEnumerate(HidDevice& device, int index);
  void HidCtlDeviceChange();
  void HidCtlDeviceUnplug(HidDevice& device);

  void StartReading();
  // The read step of Timer1.
  void Timer1Timer();
  void SetConnected(bool connected);

  // tmClose on ApiIntf when it is set (FormDestroy).
  void CloseLibrary();

  HidDevice* CurrentDevice() const { return state_.CurrentDevice; }
  uint16_t FirmwareVersion() const { return state_.FirmwareVersion; }
  int32_t ReadAttempt() const { return state_.ReadAttempt; }
  bool HidDevChangeFlg() const { return state_.HidDevChangeFlg; }
  void SetHidDevChangeFlg(bool value) { state_.HidDevChangeFlg = value; }
  bool Connected() const { return connected_; }

  ParamProtocol& Protocol() { return protocol_; }
  QTimer& Timer1() { return timer1_; }
  TdmKrvMainData& Data() { return data_; }

  // "02.22" for 0x0222: four upper-case hex digits, a point after two.
  static QString FormatFirmware(uint16_t version);

 signals:
  // SetConnected ran (connected: the read succeeded).
  void connectionChanged(bool connected);
  // The sixth read attempt failed ("Read error!").
  void readFailed();

 private:
  HidCtl& ctl_;
  PanelView& view_;
  TdmKrvMainData& data_;
  LinkState state_;
  ParamProtocol protocol_;
  QTimer timer1_;
  bool library_enabled_ = true;
  bool connected_ = false;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H
