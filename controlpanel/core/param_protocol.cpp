/*
 * Carries parameter blocks between the record and the linked seat over HID feature reports.
 * ReadBlock and WriteBlock each run one exchange under a busy flag and a seat lock shared between
 * processes, note the link generation and give up when it changes during a DelayMs. ReadParams,
 * WriteEdits and SendCommand build on them. Failures leave their cause in failure_, and success
 * clears it.
 */
#include "controlpanel/core/param_protocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "controlpanel/core/hid_device.h"
#include "controlpanel/core/panel_utils.h"

namespace tremmox::panel {
namespace {

// "ID[00]\t" then the payload bytes as two upper-case hex digits and a
// blank each, the trailing blank trimmed.
QString HexLine(const char* prefix, const uint8_t* report, size_t length) {
  QString line = QString::fromLatin1(prefix);
  line += QStringLiteral("ID[%1]\t").arg(report[0], 2, 16, QLatin1Char('0')).toUpper();
  // Starts at byte 1 because the report id is printed once in the ID field: report 00 with payload
  // A5 C5 gives "ID[00]\tA5 C5".
  for (size_t i = 1; i < length; ++i)
    line += QStringLiteral("%1 ").arg(report[i], 2, 16, QLatin1Char('0')).toUpper();
  return line.trimmed();
}

// The cause of a failed transfer in words, from the module's errno.
QString TransferCause(int error) {
  // ENODEV and ENOENT both read as the seat having left; 0 gets a generic text, and any other code
  // falls back to strerror.
  switch (error) {
    case ETIMEDOUT: return QStringLiteral("no answer (time-out)");
    case ENODEV:
    case ENOENT: return QStringLiteral("the seat left");
    case EPIPE: return QStringLiteral("the seat did not answer");
    case EMSGSIZE: return QStringLiteral("unusable report length");
    case 0: return QStringLiteral("the transfer failed");
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}

}  // namespace

// Marks the protocol busy for one block exchange.
class ParamProtocol::BusyScope {
 public:
  // Clears the flag on every return, so a failed exchange never leaves the protocol marked busy.
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

// Holds the seat's lock between processes; nested scopes share the outer one.
class ParamProtocol::LockScope {
 public:
  explicit LockScope(ParamProtocol& p) : p_(p) {
    // Only the outermost scope acquires the lock; inner ones, such as the ReadBlock and WriteBlock
    // calls inside WriteEdits, only report whether it is held.
    if (p_.lock_depth_++ > 0) {
      ok_ = p_.lock_.Held();
      return;
    }
    HidDevice* device = p_.link_.CurrentDevice;
    ok_ = device != nullptr &&
          p_.lock_.Acquire(device->Path(), std::chrono::milliseconds(kLockTimeoutMs));
  }
  ~LockScope() {
    if (--p_.lock_depth_ == 0) p_.lock_.Release();
  }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
  bool ok() const { return ok_; }
  QString Error() const { return QString::fromStdString(p_.lock_.Error()); }

 private:
  ParamProtocol& p_;
  bool ok_ = false;
};

ParamValues MergeEdits(const ParamValues& baseline, const ParamValues& edited,
                       const ParamValues& current, QStringList* conflicts) {
  // Starts from the seat's current values, so fields the user did not edit, and fields that are
  // not writable, take the seat's state.
  ParamValues merged = current;
  conflicts->clear();
  for (const FieldInfo& f : ParamRecord::Fields()) {
    if (!f.writable) continue;
    const int was = *ParamRecord::ValueOf(baseline, f.name);
    const int wanted = *ParamRecord::ValueOf(edited, f.name);
    if (wanted == was) continue;
    const int now = *ParamRecord::ValueOf(current, f.name);
    // A conflict is a field both sides changed to different values: baseline 10, edit 20 and seat
    // now 15 is a conflict, while seat now 20 or 10 is not. The edit goes into merged either way.
    if (now != was && now != wanted) conflicts->append(f.name);
    ParamRecord::SetValueOf(merged, f.name, wanted);
  }
  return merged;
}

ParamProtocol::ParamProtocol(LinkState& link, ParamRecord& record, PanelView& view)
    : link_(link), record_(record), view_(view) {}

bool ParamProtocol::StillLinked(uint64_t generation) const {
  // Both tests are needed: a seat that left and another linked in its place leave CurrentDevice
  // set but change Generation.
  return link_.CurrentDevice != nullptr && link_.Generation == generation;
}

bool ParamProtocol::Fail(const QString& cause) {
  failure_ = cause;
  return false;
}

bool ParamProtocol::FailDevice(HidDevice* device, const char* what) {
  const int error = device != nullptr ? device->LastError() : ENODEV;
  return Fail(QString::fromLatin1(what) + QStringLiteral(": ") + TransferCause(error));
}

bool ParamProtocol::SendFeature(HidDevice* device, std::span<const uint8_t> bytes) {
  if (device == nullptr) return false;
  const size_t length = device->FeatureReportLength();
  if (length == 0 || length > kBlockBufferBytes) return false;
  std::array<uint8_t, kSendBufferBytes> buffer{};
  // Exactly L bytes are sent whatever was passed: the 3-byte command frame is zero-padded to L,
  // and a longer input is cut at L.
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
  // The read is logged whether or not it succeeded, so the debug memo shows what a failed read
  // left in the buffer.
  view_.DebugLog(HexLine("Hex Read \t", buffer.data(), length));
  return ok;
}

bool ParamProtocol::ReadBlock(bool short_form, uint16_t offset, Block& block) {
  block.fill(0);
  HidDevice* device = link_.CurrentDevice;
  if (device == nullptr) return Fail(QStringLiteral("the seat left"));
  // DelayMs runs the event loop, so a handler could start another exchange midway; busy_ refuses
  // it instead of letting the reports interleave.
  if (busy_) return Fail(QStringLiteral("another exchange is running"));
  BusyScope busy(busy_);
  LockScope lock(*this);
  if (!lock.ok()) return Fail(lock.Error());
  const uint64_t generation = link_.Generation;
  const size_t length = device->FeatureReportLength();
  if (!FeatureLengthUsable(length, short_form))
    return Fail(QStringLiteral("unusable report length %1").arg(length));

  // Report id 0, panel marker, cmdRead, a zero byte, then the offset, low byte first.
  const std::array<uint8_t, 6> request = {0x00, kMarkerPanel, cmdRead, 0x00,
                                          static_cast<uint8_t>(offset),
                                          static_cast<uint8_t>(offset >> 8)};
  if (!SendFeature(device, request)) return FailDevice(device, "read request");
  // The event loop runs during this pause, so the link is checked again afterwards.
  DelayMs(50);
  if (!StillLinked(generation)) return Fail(QStringLiteral("the seat left"));

  Block received{};
  if (!ReceiveFeature(link_.CurrentDevice, true, received, 0))
    return FailDevice(link_.CurrentDevice, "header");
  BlockReader reader(short_form, length);
  // The span views `received` itself, so each later ReceiveFeature into it is what TakeData sees.
  const std::span<const uint8_t> report(received.data(), length);
  switch (reader.TakeHeader(report)) {
    case BlockReader::State::kWrongMarker:
      view_.SetStatus(QStringLiteral("Failed to request a data."));
      return Fail(QStringLiteral("wrong marker 0x%1").arg(received[1], 2, 16, QLatin1Char('0')));
    case BlockReader::State::kNeedData:
      break;
    default:  // length 0, longer than the block buffer, or not the layout's
      return Fail(QStringLiteral("unusable block length %1").arg(reader.Length()));
  }
  while (reader.state() == BlockReader::State::kNeedData) {
    DelayMs(10);
    if (!StillLinked(generation)) return Fail(QStringLiteral("the seat left"));
    const bool ok = ReceiveFeature(link_.CurrentDevice, true, received, 0);
    reader.TakeData(report, ok);
    // The cause is recorded and the loop goes on, but TakeData has already ended the reading, so
    // the loop exits and the final state decides the outcome.
    if (!ok) FailDevice(link_.CurrentDevice, "data");
  }
  if (reader.state() == BlockReader::State::kCrcError) {
    view_.SetStatus(QStringLiteral("CRC error reading."));
    return Fail(QStringLiteral("CRC error"));
  }
  // kReportFailed arrives here with the cause recorded in the loop.
  if (reader.state() != BlockReader::State::kDone) {
    if (failure_.isEmpty()) failure_ = QStringLiteral("the block was incomplete");
    return false;
  }
  block = reader.block();
  failure_.clear();
  return true;
}

bool ParamProtocol::WriteBlock(uint8_t command, const Block& block, uint16_t length,
                               uint16_t offset) {
  HidDevice* device = link_.CurrentDevice;
  if (device == nullptr) return Fail(QStringLiteral("the seat left"));
  if (busy_) return Fail(QStringLiteral("another exchange is running"));
  BusyScope busy(busy_);
  LockScope lock(*this);
  if (!lock.ok()) return Fail(lock.Error());
  const uint64_t generation = link_.Generation;
  if (length == 0 || length > block.size()) return Fail(QStringLiteral("bad block length"));
  // Bit 7 is forced on; cmdSave (0x87) and cmdTest (0x88) already have it, so they go out
  // unchanged.
  command = static_cast<uint8_t>(command | 0x80);
  uint16_t crc = 0;
  // The CRC covers block bytes 0 to length - 1, the two leading zero bytes included.
  CalcCrc16(block.data(), 0, length, &crc);
  const bool short_form = UsesShortLayout(link_.FirmwareVersion);
  const size_t feature_length = device->FeatureReportLength();
  if (!FeatureLengthUsable(feature_length, short_form))
    return Fail(QStringLiteral("unusable report length %1").arg(feature_length));
  const size_t payload = feature_length - 1;

  std::array<uint8_t, 9> header{};
  BuildHeader(short_form, kMarkerPanel, command, length, crc, header.data());
  // BuildHeader writes offset 0, so the offset is placed afterwards: bytes 4-5 in the short form,
  // 5-6 in the long.
  if (short_form) header[4] = static_cast<uint8_t>(offset), header[5] = offset >> 8;
  else header[5] = static_cast<uint8_t>(offset), header[6] = offset >> 8;
  if (!SendFeature(device, std::span<const uint8_t>(header.data(), short_form ? 8 : 9)))
    return FailDevice(device, "block header");

  // The block goes out in whole payloads: 24 bytes with payload 8 take three reports; with payload
  // 16, 32 bytes go out, bytes 24 to 31 taken from the block past its length.
  const size_t rounded = (length + payload - 1) / payload * payload;
  for (size_t position = 0; position < rounded; position += payload) {
    std::array<uint8_t, kSendBufferBytes> report{};
    for (size_t i = 0; i < payload; ++i)
      report[1 + i] = position + i < block.size() ? block[position + i] : 0;
    // Each data report waits 10 ms and rechecks the link, so a seat linked midway never receives
    // the rest of the block.
    DelayMs(10);
    if (!StillLinked(generation)) return Fail(QStringLiteral("the seat left"));
    if (!SendFeature(link_.CurrentDevice, std::span<const uint8_t>(report.data(), payload + 1)))
      return FailDevice(link_.CurrentDevice, "block data");
  }
  failure_.clear();
  return true;
}

// The record with the controls the user edits laid over it; sliders are clamped to a byte, so 300
// becomes 255, and the USB slider maps to ATT_FFB.
ParamValues ParamProtocol::EditedValues() const {
  ParamValues values = record_.Values();
  values.Status_[0] = view_.AudioOnChecked();
  values.ATT = static_cast<uint16_t>(std::clamp(view_.AudioAttPosition(), 0, 255));
  values.ATT_FFB = static_cast<uint16_t>(std::clamp(view_.UsbAttPosition(), 0, 255));
  return values;
}

bool ParamProtocol::ReadSeatValues(ParamValues* values) {
  const bool short_layout = UsesShortLayout(link_.FirmwareVersion);
  Block block{};
  if (!ReadBlock(short_layout, 0, block)) return false;
  *values = ApplyParamBlock(record_.Values(), short_layout, block);
  return true;
}

void ParamProtocol::ShowValues(const ParamValues& values, bool short_layout) {
  view_.SetAudioOnChecked(values.Status_[0]);
  // A set status bit 1 hides the sound slider; in the long layout bit 2 does the same for the USB
  // slider.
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
}

WriteOutcome ParamProtocol::WriteEdits(uint8_t command, bool overwrite_conflicts) {
  conflicts_.clear();
  if (link_.CurrentDevice == nullptr) {
    Fail(QStringLiteral("no seat is linked"));
    return WriteOutcome::kNotStored;
  }
  // A block of zeros would overwrite the seat's settings: nothing is written
  // before a read has filled the record.
  if (record_.IsEmpty()) {
    Fail(QStringLiteral("the seat's settings were never read"));
    return WriteOutcome::kNothingRead;
  }
  if (busy_) {
    Fail(QStringLiteral("another exchange is running"));
    return WriteOutcome::kNotStored;
  }
  // One lock over the read, the write and the read-back: no other program
  // changes the seat between them.
  LockScope lock(*this);
  if (!lock.ok()) {
    Fail(lock.Error());
    return WriteOutcome::kNotStored;
  }
  const bool short_layout = UsesShortLayout(link_.FirmwareVersion);
  const ParamValues edited = EditedValues();
  ParamValues to_write = edited;
  // Only a save merges against a fresh read; cmdTest writes the edited values over whatever the
  // seat holds.
  if (command == cmdSave) {
    ParamValues current;
    if (!ReadSeatValues(&current)) return WriteOutcome::kNotStored;
    // baseline_ is the record as last read or saved, which lets MergeEdits tell the user's changes
    // from the seat's.
    to_write = MergeEdits(baseline_, edited, current, &conflicts_);
    if (!conflicts_.isEmpty() && !overwrite_conflicts) {
      Fail(QStringLiteral("the seat's settings changed meanwhile: %1").arg(conflicts_.join(u", ")));
      return WriteOutcome::kConflict;
    }
  }
  // The record takes these values before the write and keeps them even if the write fails.
  record_.Commit(to_write);

  Block block{};
  const size_t length = BuildParamBlock(to_write, short_layout, command, &block);
  if (!WriteBlock(command, block, static_cast<uint16_t>(length), 0))
    return WriteOutcome::kNotStored;
  if (command != cmdSave) return WriteOutcome::kStored;

  // A save counts once the seat holds it: read it back and compare.
  Block back{};
  if (!ReadBlock(short_layout, 0, back)) return WriteOutcome::kNotStored;
  // The read-back replaces the record, the baseline and the view even when it differs, so the
  // panel shows what the seat kept.
  const ParamValues stored = ApplyParamBlock(to_write, short_layout, back);
  record_.Commit(stored);
  baseline_ = stored;
  ShowValues(stored, short_layout);
  // The comparison starts at byte 2 because bytes 0 and 1 are zero in the written block but hold
  // the CRC in the read-back.
  if (!std::equal(block.begin() + 2, block.begin() + static_cast<ptrdiff_t>(length),
                  back.begin() + 2)) {
    Fail(QStringLiteral("the seat kept other values than those written"));
    return WriteOutcome::kMismatch;
  }
  failure_.clear();
  return WriteOutcome::kStored;
}

bool ParamProtocol::WriteParams(uint8_t command) {
  return WriteEdits(command, true) == WriteOutcome::kStored;
}

bool ParamProtocol::ReadParams() {
  // Counts each call, successful or not; the second call since the last device change shows "Try
  // to read #2...".
  link_.ReadAttempt += 1;
  view_.SetStatus(link_.ReadAttempt == 1
                      ? QStringLiteral("Reading ...")
                      : QStringLiteral("Try to read #%1...").arg(link_.ReadAttempt));
  if (link_.CurrentDevice == nullptr) return Fail(QStringLiteral("the seat left"));
  const bool short_layout = UsesShortLayout(link_.FirmwareVersion);
  ParamValues values;
  if (!ReadSeatValues(&values)) return false;
  record_.Commit(values);
  baseline_ = values;
  ShowValues(values, short_layout);
  return true;
}

bool ParamProtocol::SendCommand(uint8_t command) {
  if (link_.CurrentDevice == nullptr) return Fail(QStringLiteral("no seat is linked"));
  if (busy_) return Fail(QStringLiteral("another exchange is running"));
  LockScope lock(*this);
  if (!lock.ok()) return Fail(lock.Error());
  // Report id, panel marker and command, padded to L; there is no block and no CRC, busy_ is not
  // set, and nothing is read back.
  const std::array<uint8_t, 3> frame = {0x00, kMarkerPanel, command};
  HidDevice* device = link_.CurrentDevice;
  if (!SendFeature(device, frame)) return FailDevice(device, "command");
  failure_.clear();
  return true;
}

}  // namespace tremmox::panel
