#include "controlpanel/core/param_protocol.h"

#include <algorithm>
#include <array>

#include "controlpanel/core/hid_device.h"
#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {
namespace {

// "ID[00]\t" then the payload bytes as two upper-case hex digits and a
// blank each, the trailing blank trimmed.
QString HexLine(const char* prefix, const uint8_t* report, size_t length) {
  QString line = QString::fromLatin1(prefix);
  line += QStringLiteral("ID[%1]\t").arg(report[0], 2, 16, QLatin1Char('0')).toUpper();
  for (size_t i = 1; i < length; ++i)
    line += QStringLiteral("%1 ").arg(report[i], 2, 16, QLatin1Char('0')).toUpper();
  return line.trimmed();
}

}  // namespace

// Marks the protocol busy for one block exchange.
class ParamProtocol::BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

ParamProtocol::ParamProtocol(LinkState& link, ParamRecord& record, PanelView& view)
    : link_(link), record_(record), view_(view) {}

bool ParamProtocol::StillLinked(uint64_t generation) const {
  return link_.CurrentDevice != nullptr && link_.Generation == generation;
}

bool ParamProtocol::SendFeature(HidDevice* device, std::span<const uint8_t> bytes) {
  if (device == nullptr) return false;
  const size_t length = device->FeatureReportLength();
  if (length == 0 || length > kBlockBufferBytes) return false;
  std::array<uint8_t, kSendBufferBytes> buffer{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
  view_.DebugLog(HexLine("Hex Write\t", buffer.data(), length));
  return device->SetFeature(buffer.data(), static_cast<uint32_t>(length));
}

bool ParamProtocol::ReceiveFeature(HidDevice* device, bool clear_first, Block& buffer,
                                   uint8_t report_id) {
  if (device == nullptr) return false;
  const size_t length = device->FeatureReportLength();
  // The receive buffer holds 126 bytes: a longer report is refused.
  if (length == 0 || length > buffer.size()) return false;
  if (clear_first) buffer.fill(0);
  buffer[0] = report_id;
  const bool ok = device->GetFeature(buffer.data(), static_cast<uint32_t>(length));
  view_.DebugLog(HexLine("Hex Read \t", buffer.data(), length));
  return ok;
}

bool ParamProtocol::ReadBlock(bool short_form, uint16_t offset, Block& block) {
  block.fill(0);
  HidDevice* device = link_.CurrentDevice;
  if (device == nullptr || busy_) return false;
  BusyScope busy(busy_);
  const uint64_t generation = link_.Generation;
  const size_t length = device->FeatureReportLength();
  if (!FeatureLengthUsable(length, short_form)) return false;

  const std::array<uint8_t, 6> request = {0x00, kMarkerPanel, cmdRead, 0x00,
                                          static_cast<uint8_t>(offset),
                                          static_cast<uint8_t>(offset >> 8)};
  if (!SendFeature(device, request)) return false;
  DelayMs(50);
  if (!StillLinked(generation)) return false;

  Block received{};
  if (!ReceiveFeature(link_.CurrentDevice, true, received, 0)) return false;
  BlockReader reader(short_form, length);
  const std::span<const uint8_t> report(received.data(), length);
  switch (reader.TakeHeader(report)) {
    case BlockReader::State::kWrongMarker:
      view_.SetStatus(QStringLiteral("Failed to request a data."));
      return false;
    case BlockReader::State::kNeedData:
      break;
    default:  // length 0, or longer than the block buffer
      return false;
  }
  while (reader.state() == BlockReader::State::kNeedData) {
    DelayMs(10);
    if (!StillLinked(generation)) return false;
    const bool ok = ReceiveFeature(link_.CurrentDevice, true, received, 0);
    reader.TakeData(report, ok);
  }
  if (reader.state() == BlockReader::State::kCrcError) {
    view_.SetStatus(QStringLiteral("CRC error reading."));
    return false;
  }
  if (reader.state() != BlockReader::State::kDone) return false;
  block = reader.block();
  return true;
}

bool ParamProtocol::WriteBlock(uint8_t command, const Block& block, uint16_t length,
                               uint16_t offset) {
  HidDevice* device = link_.CurrentDevice;
  if (device == nullptr || busy_) return false;
  BusyScope busy(busy_);
  const uint64_t generation = link_.Generation;
  if (length == 0 || length > block.size()) return false;
  command = static_cast<uint8_t>(command | 0x80);
  uint16_t crc = 0;
  CalcCrc16(block.data(), 0, length, &crc);
  const bool short_form = UsesShortLayout(link_.FirmwareVersion);
  const size_t feature_length = device->FeatureReportLength();
  if (!FeatureLengthUsable(feature_length, short_form)) return false;
  const size_t payload = feature_length - 1;

  std::array<uint8_t, 9> header{};
  BuildHeader(short_form, kMarkerPanel, command, length, crc, header.data());
  if (short_form) header[4] = static_cast<uint8_t>(offset), header[5] = offset >> 8;
  else header[5] = static_cast<uint8_t>(offset), header[6] = offset >> 8;
  if (!SendFeature(device, std::span<const uint8_t>(header.data(), short_form ? 8 : 9)))
    return false;

  const size_t rounded = (length + payload - 1) / payload * payload;
  bool ok = true;
  for (size_t position = 0; position < rounded && ok; position += payload) {
    std::array<uint8_t, kSendBufferBytes> report{};
    for (size_t i = 0; i < payload; ++i)
      report[1 + i] = position + i < block.size() ? block[position + i] : 0;
    DelayMs(10);
    if (!StillLinked(generation)) return false;
    ok = SendFeature(link_.CurrentDevice, std::span<const uint8_t>(report.data(), payload + 1));
  }
  return ok;
}

bool ParamProtocol::WriteParams(uint8_t command) {
  if (link_.CurrentDevice == nullptr) return false;
  // A block of zeros would overwrite the seat's settings: nothing is written
  // before a read has filled the record.
  if (record_.IsEmpty()) return false;
  ParamValues values = record_.Values();
  values.Status_[0] = view_.AudioOnChecked();
  values.ATT = static_cast<uint16_t>(std::clamp(view_.AudioAttPosition(), 0, 255));
  values.ATT_FFB = static_cast<uint16_t>(std::clamp(view_.UsbAttPosition(), 0, 255));
  record_.Commit(values);

  const bool short_layout = UsesShortLayout(link_.FirmwareVersion);
  Block block{};
  const size_t length = BuildParamBlock(values, short_layout, command, &block);
  return WriteBlock(command, block, static_cast<uint16_t>(length), 0);
}

bool ParamProtocol::ReadParams() {
  link_.ReadAttempt += 1;
  view_.SetStatus(link_.ReadAttempt == 1
                      ? QStringLiteral("Reading ...")
                      : QStringLiteral("Try to read #%1...").arg(link_.ReadAttempt));
  if (link_.CurrentDevice == nullptr) return false;
  const bool short_layout = UsesShortLayout(link_.FirmwareVersion);
  Block block{};
  if (!ReadBlock(short_layout, 0, block)) return false;

  const ParamValues values = ApplyParamBlock(record_.Values(), short_layout, block);
  record_.Commit(values);

  view_.SetAudioOnChecked(values.Status_[0]);
  view_.SetAudioAttVisible(!values.Status_[1]);
  if (short_layout) {
    view_.SetUsbAttVisible(false);
    view_.SetUsbPotOnEnabled(false);
    view_.SetUsbPotOnHint(QStringLiteral("Not available"));
  } else {
    // A seat with the long block has the USB channel: what a 0x0222 seat hid
    // comes back, the slider following its manual-control box.
    view_.SetUsbPotOnEnabled(true);
    view_.SetUsbAttVisible(!values.Status_[2]);
    view_.SetUsbPotOnHint(QStringLiteral("Adjustment of the vibration on the remote control"));
  }
  view_.SetUsbAttPosition(values.ATT_FFB);
  view_.SetAudioAttPosition(values.ATT);
  return true;
}

bool ParamProtocol::SendCommand(uint8_t command) {
  if (busy_) return false;
  const std::array<uint8_t, 3> frame = {0x00, kMarkerPanel, command};
  return SendFeature(link_.CurrentDevice, frame);
}

}  // namespace tremmox::panel
