/*
 * Keeps one open seat handle and writes enciphered frames to it. When a write fails it searches
 * for the seat again, and after failed searches it skips more and more of the following ones. The
 * current and previous frames let SilenceDevice leave out a write when the seat was last sent
 * silence. The device path is guarded by a mutex and the report length is atomic; the handle and
 * the back-off counters carry no lock.
 */
#include "device/seat_connection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tremmox::device {

SeatConnection::SeatConnection(HidApi& hid, TraceSink trace)
    : hid_(hid), trace_(std::move(trace)) {}

SeatConnection::~SeatConnection() { CloseDevice(); }

uint32_t SeatConnection::frameBytes() const {
  // Capped at the plain frame's size: a report length of 65 gives 9, and a length of 7 gives 7.
  return std::min<uint32_t>(outputReportLength_.load(), kFrameBytes);
}

std::string SeatConnection::devicePath() const {
  std::lock_guard lock(pathMutex_);
  return devicePath_;
}

bool SeatConnection::PreviousFrameNonZero() const {
  const uint32_t n = frameBytes();
  return std::any_of(previousFrame_.begin(), previousFrame_.begin() + n,
                     [](uint8_t b) { return b != 0; });
}

TmHidDevice* SeatConnection::Find() {
  char path[kDevicePathBytes];
  uint32_t reportLength = 0;
  // Find leaves deviceHandle_ alone; its caller decides whether to adopt the handle or close it.
  TmHidDevice* found = hid_.FindDevice(path, kDevicePathBytes, &reportLength);
  if (found != TMHID_INVALID_HANDLE) {
    {
      std::lock_guard lock(pathMutex_);
      // Copies the whole buffer, which FindDevice zero-filled past the path.
      std::memcpy(devicePath_, path, kDevicePathBytes);
    }
    outputReportLength_.store(reportLength);
    finds_.fetch_add(1);
  }
  return found;
}

TmHidDevice* SeatConnection::FindAfterFailedWrite() {
  if (searchesToSkip_ > 0) {
    --searchesToSkip_;
    return TMHID_INVALID_HANDLE;
  }
  TmHidDevice* found = Find();
  if (found == TMHID_INVALID_HANDLE) {
    failedSearches_ = std::min<uint32_t>(failedSearches_ + 1, 7);
    // After the k-th failed search in a row, 2^(k-1) - 1 searches are skipped (0, 1, 3, 7, ...),
    // up to kMaxSkippedSearches. Capping failedSearches_ at 7 keeps the shift at 6 or less.
    searchesToSkip_ = std::min<uint32_t>((1u << (failedSearches_ - 1)) - 1, kMaxSkippedSearches);
  } else {
    failedSearches_ = 0;
  }
  return found;
}

void SeatConnection::Adopt(TmHidDevice* device) {
  // Adopting the handle already held must not close it.
  if (deviceHandle_ != device) hid_.Close(deviceHandle_);
  deviceHandle_ = device;
  failedSearches_ = 0;
  searchesToSkip_ = 0;
}

void SeatConnection::CloseDevice() {
  hid_.Close(deviceHandle_);
  deviceHandle_ = TMHID_INVALID_HANDLE;
}

void SeatConnection::Trace(std::string_view what, int error) const {
  if (!trace_) return;
  std::string line(what);
  if (error != 0) line += " (errno " + std::to_string(error) + ")";
  trace_(line);
}

bool SeatConnection::WriteFrame() {
  // The report id is forced to 0 before enciphering.
  currentFrame_[0] = 0;
  const Frame wire = EncipherFrame(currentFrame_);
  const uint32_t length = outputReportLength_.load();

  if (ReportLengthUsable(length)) {
    uint32_t written = 0;
    int error = 0;
    if (hid_.Write(deviceHandle_, wire.data(), length, &written, &error)) {
      if (written == length) {
        std::copy_n(currentFrame_.begin(), length, previousFrame_.begin());
        return true;
      }
      Trace("short output report write: " + std::to_string(written) + " of " +
            std::to_string(length) + " bytes");
      // A short write is not followed by a search; the handle is kept.
      return false;
    }
    Trace("output report write failed, searching for the seat again", error);
  } else {
    Trace("output report of " + std::to_string(length) + " bytes not sent, searching again");
  }

  // During back-off this returns no handle without asking the device, and the write simply fails.
  TmHidDevice* found = FindAfterFailedWrite();
  if (found == TMHID_INVALID_HANDLE) return false;
  const uint32_t foundLength = outputReportLength_.load();
  if (!ReportLengthUsable(foundLength)) {
    // The unusable new handle is closed; the old handle stays in place.
    hid_.Close(found);
    Trace("seat found again but its output report length " + std::to_string(foundLength) +
          " cannot carry a frame");
    return false;
  }
  // The retry sends the same report; only a length that could not be sent
  // at all takes the length of the seat just found.
  const uint32_t retryLength = ReportLengthUsable(length) ? length : foundLength;
  uint32_t written = 0;
  int error = 0;
  if (hid_.Write(found, wire.data(), retryLength, &written, &error) && written == retryLength) {
    // frameBytes() now reflects the length of the seat just found.
    std::copy_n(currentFrame_.begin(), frameBytes(), previousFrame_.begin());
    // The old handle is closed only after the new one has taken a full report.
    Adopt(found);
    Trace("seat found again, output report written");
    return true;
  }
  hid_.Close(found);
  Trace("retry on the seat found again failed", error);
  return false;
}

void SeatConnection::WriteZeroFrame() {
  std::fill_n(currentFrame_.begin(), frameBytes(), uint8_t{0});
  WriteFrame();
}

void SeatConnection::SilenceDevice() {
  const uint32_t n = frameBytes();
  const auto zero = [](uint8_t b) { return b == 0; };
  // Nothing is sent when both the pending frame and the last frame sent are all zero.
  if (std::all_of(currentFrame_.begin(), currentFrame_.begin() + n, zero) &&
      std::all_of(previousFrame_.begin(), previousFrame_.begin() + n, zero)) {
    return;
  }
  if (deviceHandle_ == TMHID_INVALID_HANDLE) {
    // With no handle it searches once, without the back-off.
    TmHidDevice* found = Find();
    if (found != TMHID_INVALID_HANDLE && !ReportLengthUsable(outputReportLength_.load())) {
      hid_.Close(found);
      found = TMHID_INVALID_HANDLE;
    }
    // Set directly rather than through Adopt, so the back-off counters are kept.
    deviceHandle_ = found;
  }
  std::fill_n(currentFrame_.begin(), frameBytes(), uint8_t{0});
  // With no handle, the write inside fails and WriteFrame falls into its search-and-retry path.
  WriteFrame();
}

}  // namespace tremmox::device
