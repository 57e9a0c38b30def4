#include "controlpanel/core/device_link.h"

#include "tremmox/activation.h"

namespace tremmox::panel {

DeviceLink::DeviceLink(HidCtl& ctl, PanelView& view, TdmKrvMainData& data, QObject* parent)
    : QObject(parent),
      ctl_(ctl),
      view_(view),
      data_(data),
      protocol_(state_, data.cdsTMXParams, view) {
  timer1_.setSingleShot(false);
  timer1_.setInterval(1000);
  connect(&timer1_, &QTimer::timeout, this, &DeviceLink::Timer1Timer);
  ctl_.OnEnumerate = [this](HidDevice& device, int index) { return HidCtlEnumerate(device, index); };
  ctl_.OnDeviceChange = [this] { HidCtlDeviceChange(); };
  ctl_.OnDeviceUnplug = [this](HidDevice& device) { HidCtlDeviceUnplug(device); };
}

DeviceLink::~DeviceLink() {
  timer1_.stop();
  ctl_.OnEnumerate = nullptr;
  ctl_.OnDeviceChange = nullptr;
  ctl_.OnDeviceUnplug = nullptr;
  if (state_.CurrentDevice != nullptr) ctl_.CheckIn(&state_.CurrentDevice);
}

bool DeviceLink::HidCtlEnumerate(HidDevice& device, int index) {
  view_.DebugLog(QStringLiteral("Enumerate"));
  if (!IsSeat(device)) return true;
  // One seat at a time: while one is linked, another seat is left alone, so
  // that unplugging the one not linked cannot disturb the link.
  if (state_.CurrentDevice != nullptr) return true;
  HidDevice* checked_out = nullptr;
  if (ctl_.CheckOutByIndex(index, &checked_out)) {
    state_.CurrentDevice = checked_out;
    state_.FirmwareVersion = checked_out->VersionNumber();
    ++state_.Generation;
    view_.DebugLog(QStringLiteral("TMX found."));
  }
  return true;
}

void DeviceLink::HidCtlDeviceChange() {
  const bool was_linked = state_.CurrentDevice != nullptr;
  state_.HidDevChangeFlg = true;
  state_.ReadAttempt = 0;
  view_.DebugLog(QStringLiteral("Device change BEG"));
  ctl_.Enumerate();
  view_.DebugLog(QStringLiteral("Device change END"));
  if (!was_linked) StartReading();
  state_.HidDevChangeFlg = false;
}

void DeviceLink::HidCtlDeviceUnplug(HidDevice& device) {
  if (!IsSeat(device)) return;
  // Only the linked seat: another seat leaving changes nothing.
  if (&device != state_.CurrentDevice) return;
  ctl_.CheckIn(&state_.CurrentDevice);
  state_.FirmwareVersion = 0;
  ++state_.Generation;
}

void DeviceLink::StartReading() {
  if (state_.CurrentDevice == nullptr) {
    SetConnected(false);
    return;
  }
  view_.SetTmxOnVisible(true);
  view_.DebugLog(QStringLiteral("Start timer..."));
  if (state_.ReadAttempt == 0) timer1_.setInterval(100);
  timer1_.start();
}

void DeviceLink::Timer1Timer() {
  timer1_.stop();
  // The tick came during another exchange with the seat: read once it is over.
  if (protocol_.Busy()) {
    timer1_.setInterval(100);
    timer1_.start();
    return;
  }
  if (protocol_.ReadParams()) {
    SetConnected(true);
  } else if (state_.ReadAttempt < kReadAttempts) {
    timer1_.setInterval(1000);
    timer1_.start();
  } else {
    SetConnected(false);
    view_.SetStatus(QStringLiteral("Read error!"));
    emit readFailed();
  }
}

QString DeviceLink::FormatFirmware(uint16_t version) {
  const QString hex = QStringLiteral("%1").arg(version, 4, 16, QLatin1Char('0')).toUpper();
  return hex.left(2) + QLatin1Char('.') + hex.mid(2);
}

void DeviceLink::SetConnected(bool connected) {
  connected_ = connected;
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
  if (data_.ApiIntf != nullptr) {
    data_.ApiIntf->tmClose();
    data_.ApiIntf->Release();
    data_.ApiIntf = nullptr;
  }
  void* object = nullptr;
  const HRESULT created =
      CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox, &object);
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
      if (version < 100) data_.SdkVersion.prepend(QStringLiteral("0."));
    }
  }
  const bool known = !data_.SdkVersion.isEmpty();
  view_.SetStatus(status + (known ? data_.SdkVersion : QStringLiteral("-.-")));
  view_.SetButtonEnabled(DeviceButton::kTest, known);
  emit connectionChanged(true);
}

void DeviceLink::CloseLibrary() {
  if (data_.ApiIntf != nullptr) data_.ApiIntf->tmClose();
}

}  // namespace tremmox::panel
