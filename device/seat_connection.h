// SeatConnection: the open seat and the frames sent to it. It holds the
// device handle, the path and output report length of the seat found last,
// the frame being built (currentFrame) and the last frame the seat accepted
// in full (previousFrame), and it is the one place that writes output
// reports: WriteFrame, WriteZeroFrame and SilenceDevice.
//
// A frame write that fails searches for the seat again and retries once on
// the handle found; a write that reaches only part of the report counts as
// not sent, with no retry. Failures are never reported to the host; each one
// is traced to the sink.
//
// Thread rules: the frames and the handle are plain data; every call that
// touches them, and every use of the references it hands out, is made with
// the owner's device lock held (in the engine, deviceMutex). Calls block
// while the device is written or searched. What a search learns (the path
// and the output report length) and whether a handle is open are published
// apart from that lock, so that Find, outputReportLength(), devicePath() and
// open() may be called on any thread without it: a host thread that
// searches for the seat never waits for a frame write of the timer thread.
#ifndef TREMMOX_DEVICE_SEAT_CONNECTION_H
#define TREMMOX_DEVICE_SEAT_CONNECTION_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "device/frame_cipher.h"
#include "device/hid_api.h"
#include "device/supported_devices.h"

namespace tremmox::device {

constexpr uint32_t kDevicePathBytes = TMHID_MAX_PATH;
constexpr uint32_t kInitialOutputReportLength = 9;
constexpr uint32_t kMaxSkippedSearches = 63;

class SeatConnection {
 public:
  using TraceSink = std::function<void(std::string_view)>;

  // `hid` is borrowed and must outlive the connection. `trace` may be empty.
  SeatConnection(HidApi& hid, TraceSink trace);
  ~SeatConnection();  // closes the handle it holds (sends nothing)
  SeatConnection(const SeatConnection&) = delete;
  SeatConnection& operator=(const SeatConnection&) = delete;

  // --- state ---------------------------------------------------------------
  Frame& currentFrame() { return currentFrame_; }
  const Frame& previousFrame() const { return previousFrame_; }
  TmHidDevice* deviceHandle() const { return deviceHandle_.load(); }
  // No device lock needed for these three.
  std::string devicePath() const;
  uint32_t outputReportLength() const { return outputReportLength_.load(); }
  bool open() const { return deviceHandle_.load() != TMHID_INVALID_HANDLE; }
  // How many searches found a seat so far: a change tells that the path,
  // the report length or the serial number may have changed.
  uint32_t finds() const { return finds_.load(); }
  // The frame the seat holds, as far as this connection knows: the writer
  // that takes over from another process sets it to what that one sent.
  Frame& knownSeatFrame() { return previousFrame_; }
  // The frame bytes that count: the report length, never more than the 9
  // bytes a frame holds.
  uint32_t frameBytes() const;
  // True when one of the counted bytes of previousFrame is not 0.
  bool PreviousFrameNonZero() const;

  // --- device --------------------------------------------------------------
  // FindDevice; a seat found publishes its path and output report length
  // (a search that finds nothing leaves both). The handle is the caller's;
  // see Adopt. Needs no device lock.
  TmHidDevice* Find();
  // Makes `device` the connection's handle, closing the one held before.
  void Adopt(TmHidDevice* device);
  // Closes the handle, if any, and marks it invalid.
  void CloseDevice();

  // --- output reports ------------------------------------------------------
  // Sends currentFrame (byte 0 forced to 0), enciphered, as one report of
  // outputReportLength bytes. True when the whole report reached the seat;
  // previousFrame then holds the frame. On a failed write (or a report
  // length outside 2..9, which is never sent) searches again and retries
  // once on the seat found; a successful retry adopts that handle. A seat
  // found with a report outside 2..9 bytes is closed and not used.
  //
  // Searches back off while they find nothing: after n failed searches in a
  // row, the next 2^(n-1) - 1 failed writes (at most kMaxSkippedSearches)
  // search no more, so a seat that is gone costs one search every ~0.9 s, not one
  // every tick. A search that finds the seat, or Adopt, ends the back-off.
  bool WriteFrame();
  // Clears the counted bytes of currentFrame and sends it; ignores the result.
  void WriteZeroFrame();
  // Sends one zero frame unless both frames are already zero in every
  // counted byte; with no open handle, searches first and keeps what it
  // finds (valid or not) as the handle.
  void SilenceDevice();

 private:
  void Trace(std::string_view what, int error = 0) const;
  // The recovery's search, unless the back-off skips it (then invalid).
  TmHidDevice* FindAfterFailedWrite();

  HidApi& hid_;
  TraceSink trace_;
  // Changed under the engine's device lock; read without it by open().
  std::atomic<TmHidDevice*> deviceHandle_{TMHID_INVALID_HANDLE};
  mutable std::mutex pathMutex_;   // devicePath_ only; never held across I/O
  char devicePath_[kDevicePathBytes] = {};
  std::atomic<uint32_t> outputReportLength_{kInitialOutputReportLength};
  std::atomic<uint32_t> finds_{0};
  // Back-off of the searches after failed writes; under the device lock.
  uint32_t failedSearches_ = 0;
  uint32_t searchesToSkip_ = 0;
  Frame currentFrame_{};
  Frame previousFrame_{};
};

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_SEAT_CONNECTION_H
