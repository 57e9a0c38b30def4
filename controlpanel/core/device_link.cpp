/*
 * Links one seat and keeps its state. HidCtl's enumerate, change and unplug callbacks check a
 * matching seat out and give it back. StartReading arms Timer1, whose ticks call
 * ParamProtocol::ReadParams until it succeeds or state_.ReadAttempt reaches kReadAttempts.
 * SetConnected then updates the view and creates the tmApi object. Restart and Default send one
 * command frame and keep a PendingReset until the seat is unplugged and enumerated again, or until
 * reset_timer_ runs out. Every button operation reports its end through Finish as
 * operationFinished.
 */
#include "controlpanel/core/device_link.h"

#include <QRandomGenerator>

#include <algorithm>

#include "tremmox/activation.h"

namespace tremmox::panel {

// protocol_ is declared after state_, so state_ is already constructed when protocol_ is built
// from it.
DeviceLink::DeviceLink(HidCtl& ctl, PanelView& view, TdmKrvMainData& data, QObject* parent)
    : QObject(parent),
      ctl_(ctl),
      view_(view),
      data_(data),
      protocol_(state_, data.cdsTMXParams, view) {
  // The interval repeats, but Timer1Timer stops the timer at each tick and restarts it only when
  // another read is due.
  timer1_.setSingleShot(false);
  timer1_.setInterval(1000);
  connect(&timer1_, &QTimer::timeout, this, &DeviceLink::Timer1Timer);
  retry_timer_.setSingleShot(true);
  connect(&retry_timer_, &QTimer::timeout, this, &DeviceLink::Retry);
  reset_timer_.setSingleShot(true);
  // The seat never left and the frame failed, so the frame's own cause is reported; in every other
  // case the seat took or left on the command but was not read back in time.
  connect(&reset_timer_, &QTimer::timeout, this, [this] {
    if (!reset_) return;
    if (!reset_->left && !reset_->command_taken)
      EndReset(false, reset_->cause);
    else
      EndReset(false, QStringLiteral("the seat did not come back"));
  });
  // The handlers capture this, which is why the destructor clears all three before the link goes.
  ctl_.OnEnumerate = [this](HidDevice& device, int index) { return HidCtlEnumerate(device, index); };
  ctl_.OnDeviceChange = [this] { HidCtlDeviceChange(); };
  ctl_.OnDeviceUnplug = [this](HidDevice& device) { HidCtlDeviceUnplug(device); };
}

DeviceLink::~DeviceLink() {
  timer1_.stop();
  ctl_.OnEnumerate = nullptr;
  ctl_.OnDeviceChange = nullptr;
  ctl_.OnDeviceUnplug = nullptr;
  // CheckIn also sets CurrentDevice to null.
  if (state_.CurrentDevice != nullptr) ctl_.CheckIn(&state_.CurrentDevice);
}

bool DeviceLink::HidCtlEnumerate(HidDevice& device, int index) {
  view_.DebugLog(QStringLiteral("Enumerate"));
  // The answer is true on every path, so the enumeration always goes on over all plugged devices.
  if (!IsSeat(device)) return true;
  // One seat at a time: while one is linked, another seat is left alone, so
  // that unplugging the one not linked cannot disturb the link.
  if (state_.CurrentDevice != nullptr) return true;
  HidDevice* checked_out = nullptr;
  if (ctl_.CheckOutByIndex(index, &checked_out)) {
    state_.CurrentDevice = checked_out;
    // The version comes from the HID attributes read when HidCtl first found the device;
    // Generation is bumped at each link and each unlink.
    state_.FirmwareVersion = checked_out->VersionNumber();
    ++state_.Generation;
    view_.DebugLog(QStringLiteral("TMX found."));
  }
  return true;
}

void DeviceLink::HidCtlDeviceChange() {
  // Only a change that found no seat linked restarts reading; a seat that stays linked keeps its
  // current read cycle.
  const bool was_linked = state_.CurrentDevice != nullptr;
  state_.HidDevChangeFlg = true;
  // A zero count makes StartReading schedule the first read after 100 ms.
  state_.ReadAttempt = 0;
  view_.DebugLog(QStringLiteral("Device change BEG"));
  ctl_.Enumerate();
  view_.DebugLog(QStringLiteral("Device change END"));
  if (!was_linked) {
    retry_timer_.stop();
    retry_pause_ms_ = kFirstRetryPauseMs;
    // A restart or defaults command ends when the seat is back.
    if (reset_ && reset_->left && state_.CurrentDevice != nullptr) EndReset(true, QString());
    StartReading();
  }
  state_.HidDevChangeFlg = false;
}

void DeviceLink::HidCtlDeviceUnplug(HidDevice& device) {
  if (!IsSeat(device)) return;
  // Only the linked seat: another seat leaving changes nothing.
  if (&device != state_.CurrentDevice) return;
  // Scan marked the device unplugged before calling this handler, so CheckIn destroys it; `device`
  // must not be touched afterwards.
  ctl_.CheckIn(&state_.CurrentDevice);
  state_.FirmwareVersion = 0;
  ++state_.Generation;
  retry_timer_.stop();
  if (reset_ && !reset_->left) {
    // The seat left after the command: it took it, even when the command
    // frame itself failed because the seat dropped off before answering.
    reset_->left = true;
    // From here the seat has kReturnTimeoutMs (15 s) to come back before the reset timer ends the
    // operation.
    reset_timer_.start(kReturnTimeoutMs);
  }
}

void DeviceLink::StartReading() {
  if (state_.CurrentDevice == nullptr) {
    SetConnected(false);
    // While a reset is pending, a missing seat is expected and shown as kRestarting.
    if (reset_) {
      SetPhase(LinkPhase::kRestarting);
    } else if (ctl_.PendingOpens() > 0) {
      // A device stalled while being opened: it may be the seat, tried again.
      view_.SetStatus(QStringLiteral("Opening the seat ..."));
      SetPhase(LinkPhase::kOpening);
    } else {
      SetPhase(LinkPhase::kNoSeat);
    }
    return;
  }
  SetPhase(LinkPhase::kReading);
  view_.SetTmxOnVisible(true);
  view_.DebugLog(QStringLiteral("Start timer..."));
  if (state_.ReadAttempt == 0) timer1_.setInterval(100);
  timer1_.start();
}

void DeviceLink::Timer1Timer() {
  // The timer is stopped first so it cannot fire again during the read; each branch that wants
  // another read restarts it.
  timer1_.stop();
  // The tick came during another exchange with the seat: read once it is over.
  if (protocol_.Busy()) {
    timer1_.setInterval(100);
    timer1_.start();
    return;
  }
  if (protocol_.ReadParams()) {
    retry_pause_ms_ = kFirstRetryPauseMs;
    SetConnected(true);
    SetPhase(LinkPhase::kReady);
  } else if (state_.ReadAttempt < kReadAttempts) {
    // Jitter: two programs that failed together do not retry in step.
    timer1_.setInterval(JitteredInterval(1000));
    timer1_.start();
  } else {
    const QString cause = protocol_.Failure();
    SetConnected(false);
    view_.SetStatus(cause.isEmpty() ? QStringLiteral("Read error!")
                                    : QStringLiteral("Read error! ") + cause);
    if (state_.CurrentDevice != nullptr) {
      // Restart and Default need no read: they can mend a damaged block.
      view_.SetButtonEnabled(DeviceButton::kRestart, true);
      view_.SetButtonEnabled(DeviceButton::kDefault, true);
      if (auto_retry_) {
        SetPhase(LinkPhase::kRetrying);
        retry_timer_.start(JitteredInterval(retry_pause_ms_));
        // The pause just used is the old value, then it doubles: 2000, 4000, 8000, 16000, 32000,
        // then 60000 from there on.
        retry_pause_ms_ = std::min(retry_pause_ms_ * 2, kLastRetryPauseMs);
      }
    }
    // Both signals fire, readFailed first, whether or not a retry was scheduled.
    emit readFailed();
    emit readFailedBecause(cause);
  }
}

void DeviceLink::Retry() {
  retry_timer_.stop();
  if (protocol_.Busy()) {
    retry_timer_.start(100);
    return;
  }
  // The count is reset so this series gets the full six attempts and a 100 ms first read.
  state_.ReadAttempt = 0;
  StartReading();
}

int DeviceLink::JitteredInterval(int ms) const {
  // bounded(n) yields 0 to n-1, so 1000 gives 1000 to 1200 and 2000 gives 2000 to 2400.
  return ms + static_cast<int>(QRandomGenerator::global()->bounded(ms / 5 + 1));
}

void DeviceLink::SetPhase(LinkPhase phase) {
  // Listeners hear only real changes.
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged(phase);
}

void DeviceLink::Finish(SeatOperation operation, bool stored, const QString& cause) {
  emit operationFinished(operation, stored, stored ? StoredText() : NotStoredText(), cause);
}

void DeviceLink::Apply(bool overwrite_conflicts) {
  state_.HidDevChangeFlg = true;
  const WriteOutcome outcome = protocol_.WriteEdits(cmdSave, overwrite_conflicts);
  // A conflict ends without operationFinished; the window is expected to ask the user and call
  // Apply(true).
  if (outcome == WriteOutcome::kConflict) {
    emit applyConflict(protocol_.Conflicts());
    return;
  }
  Finish(SeatOperation::kApply, outcome == WriteOutcome::kStored, protocol_.Failure());
}

void DeviceLink::Test() {
  // Test never emits applyConflict: any outcome other than kStored is reported as not stored.
  const WriteOutcome outcome = protocol_.WriteEdits(cmdTest, true);
  Finish(SeatOperation::kTest, outcome == WriteOutcome::kStored, protocol_.Failure());
}

void DeviceLink::SendResetCommand(SeatOperation operation, uint8_t command) {
  // Only one reset runs at a time, and without a linked seat nothing is sent.
  if (reset_) {
    Finish(operation, false, QStringLiteral("a restart is already under way"));
    return;
  }
  if (state_.CurrentDevice == nullptr) {
    Finish(operation, false, QStringLiteral("no seat is linked"));
    return;
  }
  // The seat leaves and comes back: the flag stays set until that device
  // change has been handled.
  state_.HidDevChangeFlg = true;
  retry_timer_.stop();
  // Both timers are stopped so no read or retry interleaves with the command and the seat's
  // departure.
  timer1_.stop();
  const bool taken = protocol_.SendCommand(command);
  reset_ = PendingReset{operation, false, taken, protocol_.Failure()};
  SetPhase(LinkPhase::kRestarting);
  // A failed frame counts when the seat leaves soon after.
  reset_timer_.start(taken ? kReturnTimeoutMs : kLeaveTimeoutMs);
}

void DeviceLink::EndReset(bool stored, const QString& cause) {
  // Stopping the timer first means a late timeout cannot end the same reset twice.
  reset_timer_.stop();
  if (!reset_) return;
  const SeatOperation operation = reset_->operation;
  // reset_ is cleared before Finish, so a handler of operationFinished can start a new Restart or
  // Default.
  reset_.reset();
  if (state_.CurrentDevice == nullptr) {
    SetPhase(LinkPhase::kNoSeat);
    state_.HidDevChangeFlg = false;
  }
  Finish(operation, stored, cause);
}

QString DeviceLink::FormatFirmware(uint16_t version) {
  const QString hex = QStringLiteral("%1").arg(version, 4, 16, QLatin1Char('0')).toUpper();
  // 5 becomes "0005", then "00.05".
  return hex.left(2) + QLatin1Char('.') + hex.mid(2);
}

void DeviceLink::SetConnected(bool connected) {
  connected_ = connected;
  // Leaving kReady falls back to kReading while a seat is still linked, else to kNoSeat.
  if (!connected && phase_ == LinkPhase::kReady)
    SetPhase(state_.CurrentDevice != nullptr ? LinkPhase::kReading : LinkPhase::kNoSeat);
  view_.SetTmxOnVisible(connected);
  for (DeviceButton b : {DeviceButton::kRestart, DeviceButton::kDefault, DeviceButton::kTest,
                         DeviceButton::kSaveToEPROM})
    view_.SetButtonEnabled(b, connected);
  if (!connected) {
    view_.CloseTestWindow();
    view_.SetStatus(QStringLiteral("Disconnected."));
    CloseLibrary();
    emit connectionChanged(false);
    return;
  }
  QString status = QStringLiteral("Firmware ver: ") + FormatFirmware(state_.FirmwareVersion) +
                   QStringLiteral(". SDK ver: ");
  if (!library_enabled_) {
    view_.SetStatus(status + QStringLiteral("-.-"));
    view_.SetButtonEnabled(DeviceButton::kTest, false);
    emit connectionChanged(true);
    return;
  }
  // The previous object is closed and released first, so each connection gets a fresh instance.
  if (data_.ApiIntf != nullptr) {
    data_.ApiIntf->tmClose();
    data_.ApiIntf->Release();
    data_.ApiIntf = nullptr;
  }
  void* object = nullptr;
  const HRESULT created =
      CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox, &object);
  // The seat itself was read, so connectionChanged(true) still fires, with the SDK version left
  // off and the HRESULT shown as eight hex digits.
  if (FAILED(created) || object == nullptr) {
    view_.SetStatus(status);
    view_.SetButtonEnabled(DeviceButton::kTest, false);
    view_.ReportError(QStringLiteral("Cannot create the tmApi object (error 0x%1): %2")
                          .arg(static_cast<uint32_t>(created), 8, 16, QLatin1Char('0'))
                          .arg(QString::fromUtf8(TmGetActivationError())));
    emit connectionChanged(true);
    return;
  }
  data_.ApiIntf = static_cast<ITremmox*>(object);
  int32_t open_status = -1;
  if (SUCCEEDED(data_.ApiIntf->tmOpen(&open_status)) && open_status == 0) {
    int32_t version = 0;
    if (SUCCEEDED(data_.ApiIntf->TmGetApiVersion(&version))) {
      data_.SdkVersion = QString::number(version);
      // For example, 42 is shown as "0.42", while 150 stays "150".
      if (version < 100) data_.SdkVersion.prepend(QStringLiteral("0."));
    }
  }
  const bool known = !data_.SdkVersion.isEmpty();
  view_.SetStatus(status + (known ? data_.SdkVersion : QStringLiteral("-.-")));
  // Test is enabled only when an SDK version is known.
  view_.SetButtonEnabled(DeviceButton::kTest, known);
  emit connectionChanged(true);
}

void DeviceLink::CloseLibrary() {
  // The object is only closed here; it is released at the next connected SetConnected.
  if (data_.ApiIntf != nullptr) data_.ApiIntf->tmClose();
}

}  // namespace tremmox::panel
