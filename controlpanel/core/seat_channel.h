// SeatChannel: the window's way to the seat without ever waiting for it.
//
// A worker thread owns everything that touches the seat: the HID controller
// with its change monitor, the device link with its Timer1 reads, the block
// protocol and the seat's handle. Each exchange runs there whole, in the
// protocol's order and with its waits. The channel lives on the window's
// thread: its requests only queue work for the worker and return at once;
// what the worker finds comes back as queued signals, and the channel keeps
// the last of it (controls, phase, record) for the window to read.
//
// Create it on the window's thread; destroy it there (the destructor stops
// the worker and waits for it, which takes at most one exchange: about 1 s
// with a stalled seat through the simulator, 5 s through the kernel).
#ifndef TREMMOX_CONTROLPANEL_CORE_SEAT_CHANNEL_H
#define TREMMOX_CONTROLPANEL_CORE_SEAT_CHANNEL_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/param_values.h"
#include "controlpanel/core/panel_view.h"

namespace tremmox::panel {

// What the core sets on the window's controls (PanelView's setters), as one
// value: the window applies it whole on each seatControlsChanged().
struct SeatControls {
  bool audio_on = true;            // rbAudioOn (else rbUsbOn)
  int audio_att = 0;               // sldAudioATT
  bool audio_att_visible = true;
  int usb_att = 0;                 // sldUsbATT
  bool usb_att_visible = true;
  bool usb_pot_enabled = true;     // dbcbUSBPotOn
  QString usb_pot_hint;
  bool tmx_on_visible = false;     // imgTMXOn
  // sbtnTMXRestart, sbtnTMXDefault, sbtnTMXSaveToEPROM, sbtnTest (DeviceButton order)
  std::array<bool, 4> buttons{true, true, true, true};
  QString status = QStringLiteral("Disconnected");  // lbTMXStatus
  bool ButtonEnabled(DeviceButton b) const { return buttons[static_cast<size_t>(b)]; }
  bool operator==(const SeatControls&) const = default;
};

class SeatWorker;

class SeatChannel : public QObject {
  Q_OBJECT
 public:
  // Starts the worker thread, which binds the HID services module, links the
  // seat and reads it as the device link does. `library_enabled`: create the
  // tmApi object at each connection (its version in the status line); the
  // object is created on the worker thread and handed to Data().ApiIntf.
  explicit SeatChannel(bool library_enabled = true, QObject* parent = nullptr);
  ~SeatChannel() override;

  // Requests; each returns at once. Apply / Test take the values the user
  // edited (the record with the controls copied in) and end with
  // operationFinished() (Apply possibly with applyConflict() first; ask, then
  // Apply(edited, true)). Restart / Default end with operationFinished() once
  // the seat is back (or did not come back within
  // DeviceLink::kReturnTimeoutMs).
  void Apply(const ParamValues& edited, bool overwrite_conflicts = false);
  void Test(const ParamValues& edited);
  void Restart();
  void Default();
  // Reads again now: the window's Retry after "Read error!" (reading again
  // also happens by itself after a growing pause).
  void Retry();
  // The debug "Read EPROM" button: one Timer1 read.
  void ReadNow();
  // HidDevChangeFlg of the link (the Auto loop's test), as last reported.
  bool HidDevChangeFlg() const { return dev_change_flg_; }

  // Last known state.
  const SeatControls& Controls() const { return controls_; }
  LinkPhase Phase() const { return phase_; }
  bool Connected() const { return connected_; }
  bool SeatLinked() const { return seat_linked_; }
  uint16_t FirmwareVersion() const { return firmware_; }
  // The window-side data module: cdsTMXParams follows every read (bind the
  // check boxes to it), ApiIntf is the tmApi object of the connection.
  TdmKrvMainData& Data() { return data_; }

 signals:
  void seatControlsChanged(const tremmox::panel::SeatControls& controls);
  void statusChanged(const QString& text);
  void debugLine(const QString& line);
  void phaseChanged(tremmox::panel::LinkPhase phase);
  void connectionChanged(bool connected);
  // "Read error!" (the sixth attempt failed); `cause` in words.
  void readFailed(const QString& cause);
  void operationFinished(tremmox::panel::SeatOperation operation, bool stored, const QString& text,
                         const QString& cause);
  void applyConflict(const QStringList& fields);
  void closeTestWindowRequested();
  void errorReported(const QString& text);

 private:
  void OnState(bool connected, bool linked, int firmware, bool dev_change_flg);
  void OnRecord(const tremmox::panel::ParamValues& values);
  void OnLibrary(ITremmox* api, const QString& sdk_version);
  // tmClose on the connection's library object and lets it go.
  void CloseLibrary();

  QThread thread_;
  SeatWorker* worker_ = nullptr;  // lives on thread_, deleted there
  TdmKrvMainData data_;
  SeatControls controls_;
  LinkPhase phase_ = LinkPhase::kNoSeat;
  bool connected_ = false;
  bool seat_linked_ = false;
  bool dev_change_flg_ = false;
  uint16_t firmware_ = 0;
};

}  // namespace tremmox::panel

Q_DECLARE_METATYPE(tremmox::panel::SeatControls)
Q_DECLARE_METATYPE(tremmox::panel::ParamValues)

#endif  // TREMMOX_CONTROLPANEL_CORE_SEAT_CHANNEL_H
