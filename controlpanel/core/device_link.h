// The device link of the main window: links the seat (vendor 0x231D, product
// 0x2002) that HidCtl finds, follows its plugging and unplugging, reads its
// parameter block with retries on Timer1, switches the view between its
// connected and disconnected presentation, and creates the tmApi object at
// each connection to show the library's version.
#ifndef TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H
#define TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H

#include <QObject>
#include <QTimer>

#include <optional>

#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/link_state.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/param_protocol.h"
#include "controlpanel/core/panel_view.h"
#include "tremmox/seat_ids.h"

namespace tremmox::panel {

// Where the link stands, for the window's seat icon and its buttons.
enum class LinkPhase {
  kNoSeat,      // no seat is plugged ("Disconnected.")
  kOpening,     // a device did not answer while being opened; it is tried again
  kReading,     // a seat is linked and being read ("Reading ...", "Try to read #N..."): not ready
  kReady,       // read: settings can be edited, Apply and Test work
  kRetrying,    // "Read error!": the seat is linked but unread; reading again after a pause
  kRestarting,  // a restart or defaults command was taken: the seat is away and coming back
};

// What the window asked for, in operationFinished.
enum class SeatOperation { kApply, kTest, kRestart, kDefault };

// The two outcome texts of an operation.
inline QString StoredText() { return QStringLiteral("Stored in the seat."); }
inline QString NotStoredText() { return QStringLiteral("Not stored: the seat did not answer."); }

constexpr uint16_t kSeatVendorId = TMSEAT_PANEL_VENDOR;
constexpr uint16_t kSeatProductId = TMSEAT_PANEL_PRODUCT;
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

  // Where the link stands (phaseChanged() tells each change).
  LinkPhase Phase() const { return phase_; }
  // Whether a "Read error!" is followed by reads again after a growing pause
  // (the window: yes; tmseat: no, it reports the error and ends).
  void SetAutoRetry(bool enabled) { auto_retry_ = enabled; }
  // The pause before the next automatic read after "Read error!": 2 s, then
  // doubled up to 60 s, with up to 20 % jitter; reset by a successful read.
  int NextRetryPauseMs() const { return retry_pause_ms_; }
  // Reads again now (the window's Retry): six attempts as at plug-in.
  void Retry();

  // The operations of the window's buttons, each ending with one
  // operationFinished(). Apply writes the user's edits over what the seat
  // holds now and reads them back (see ParamProtocol::WriteEdits); when the
  // seat's block changed in an edited field it writes nothing and emits
  // applyConflict(fields) instead: ask, then call Apply(true) to overwrite.
  void Apply(bool overwrite_conflicts = false);
  void Test();
  // Restart / Default: one command frame (no read before). The seat leaves
  // and comes back; the outcome comes when it was read again, or after
  // kReturnTimeoutMs. A command frame that fails while the seat leaves
  // (a seat may drop off the bus before it answers) counts as taken.
  void Restart() { SendResetCommand(SeatOperation::kRestart, cmdRestart); }
  void Default() { SendResetCommand(SeatOperation::kDefault, cmdDefault); }
  static constexpr int kLeaveTimeoutMs = 3000;
  static constexpr int kReturnTimeoutMs = 15000;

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
  // The sixth read attempt failed ("Read error!"); `cause` says why.
  void readFailed();
  void readFailedBecause(const QString& cause);
  void phaseChanged(tremmox::panel::LinkPhase phase);
  // An operation of the window ended: `stored` with StoredText(), else
  // NotStoredText() and the cause in words (e.g. "CRC error").
  void operationFinished(tremmox::panel::SeatOperation operation, bool stored,
                         const QString& text, const QString& cause);
  // Apply found the seat's block changed in these edited fields.
  void applyConflict(const QStringList& fields);

 private:
  HidCtl& ctl_;
  PanelView& view_;
  TdmKrvMainData& data_;
  LinkState state_;
  ParamProtocol protocol_;
  QTimer timer1_;
  void SetPhase(LinkPhase phase);
  void Finish(SeatOperation operation, bool stored, const QString& cause);
  void SendResetCommand(SeatOperation operation, uint8_t command);
  void EndReset(bool stored, const QString& cause);
  int JitteredInterval(int ms) const;

  bool library_enabled_ = true;
  bool connected_ = false;
  bool auto_retry_ = true;
  int retry_pause_ms_ = kFirstRetryPauseMs;
  LinkPhase phase_ = LinkPhase::kNoSeat;
  QTimer retry_timer_;
  // A restart or defaults command waiting for the seat to leave and return.
  struct PendingReset {
    SeatOperation operation;
    bool left = false;           // the seat left after the command
    bool command_taken = false;  // the command frame itself succeeded
    QString cause;               // why the frame failed
  };
  std::optional<PendingReset> reset_;
  QTimer reset_timer_;
  static constexpr int kFirstRetryPauseMs = 2000;
  static constexpr int kLastRetryPauseMs = 60000;
};

}  // namespace tremmox::panel

Q_DECLARE_METATYPE(tremmox::panel::LinkPhase)
Q_DECLARE_METATYPE(tremmox::panel::SeatOperation)

#endif  // TREMMOX_CONTROLPANEL_CORE_DEVICE_LINK_H
