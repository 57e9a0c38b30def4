// The worker behind SeatChannel (private to the core): it lives on the
// channel's thread, owns the HID controller, the device link and through it
// the seat's handle, and stands in for the window as the link's PanelView.
// Requests arrive as queued calls; everything it learns leaves as signals.
#ifndef TREMMOX_CONTROLPANEL_CORE_SEAT_WORKER_H
#define TREMMOX_CONTROLPANEL_CORE_SEAT_WORKER_H

#include <QObject>

#include <memory>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/seat_channel.h"

namespace tremmox::panel {

class SeatWorker : public QObject, public PanelView {
  Q_OBJECT
 public:
  explicit SeatWorker(bool library_enabled) : library_enabled_(library_enabled) {}
  ~SeatWorker() override;  // on the worker thread: checks the seat in, closes the monitor

  // Queued from the channel.
  Q_INVOKABLE void Start();
  Q_INVOKABLE void Apply(const tremmox::panel::ParamValues& edited, bool overwrite_conflicts);
  Q_INVOKABLE void Test(const tremmox::panel::ParamValues& edited);
  Q_INVOKABLE void Restart();
  Q_INVOKABLE void Default();
  Q_INVOKABLE void Retry();
  Q_INVOKABLE void ReadNow();

  // PanelView, called by the link on this thread.
  bool AudioOnChecked() const override { return controls_.audio_on; }
  void SetAudioOnChecked(bool sound) override { Change(controls_.audio_on, sound); }
  int AudioAttPosition() const override { return controls_.audio_att; }
  void SetAudioAttPosition(int position) override { Change(controls_.audio_att, position); }
  void SetAudioAttVisible(bool visible) override { Change(controls_.audio_att_visible, visible); }
  int UsbAttPosition() const override { return controls_.usb_att; }
  void SetUsbAttPosition(int position) override { Change(controls_.usb_att, position); }
  void SetUsbAttVisible(bool visible) override { Change(controls_.usb_att_visible, visible); }
  void SetUsbPotOnEnabled(bool enabled) override { Change(controls_.usb_pot_enabled, enabled); }
  void SetUsbPotOnHint(const QString& hint) override { Change(controls_.usb_pot_hint, hint); }
  void SetTmxOnVisible(bool visible) override { Change(controls_.tmx_on_visible, visible); }
  void SetButtonEnabled(DeviceButton button, bool enabled) override {
    Change(controls_.buttons[static_cast<size_t>(button)], enabled);
  }
  void SetStatus(const QString& text) override;
  void DebugLog(const QString& line) override { emit debugLine(line); }
  void CloseTestWindow() override { emit closeTestWindowRequested(); }
  void ReportError(const QString& text) override { emit errorReported(text); }

 signals:
  void controlsChanged(const tremmox::panel::SeatControls& controls);
  void statusChanged(const QString& text);
  void debugLine(const QString& line);
  void stateChanged(bool connected, bool linked, int firmware, bool dev_change_flg);
  void recordChanged(const tremmox::panel::ParamValues& values);
  void libraryChanged(ITremmox* api, const QString& sdk_version);  // api AddRef'd for the receiver
  void phaseChanged(tremmox::panel::LinkPhase phase);
  void connectionChanged(bool connected);
  void readFailed(const QString& cause);
  void operationFinished(tremmox::panel::SeatOperation operation, bool stored, const QString& text,
                         const QString& cause);
  void applyConflict(const QStringList& fields);
  void closeTestWindowRequested();
  void errorReported(const QString& text);

 private:
  template <typename T>
  void Change(T& slot, const T& value) {
    if (slot == value) return;
    slot = value;
    PostFlush();
  }
  void PostFlush();
  void Flush();
  void TakeEdits(const ParamValues& edited);

  bool library_enabled_;
  std::unique_ptr<TdmKrvMainData> data_;
  std::unique_ptr<HidCtl> ctl_;
  std::unique_ptr<DeviceLink> link_;
  SeatControls controls_;
  bool flush_posted_ = false;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_SEAT_WORKER_H
