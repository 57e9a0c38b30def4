// One simulated seat: its configuration, whether it is plugged in and under
// which plug identifier, its faults, its recorded frames, its parameter block
// and its counters. Owned by the Simulator; every member except recorder()
// and the two *_for_view() readers is used only on the simulator's loop
// thread.
#ifndef TREMMOX_SEATSIM_DAEMON_SEAT_H
#define TREMMOX_SEATSIM_DAEMON_SEAT_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seatsim/daemon/frame_recorder.h"
#include "seatsim/daemon/param_device.h"
#include "seatsim/daemon/seat_config.h"
#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {

using LogSink = std::function<void(const std::string&)>;

class Seat {
 public:
  // Loads the block from the EEPROM file when one is configured and valid,
  // else starts from the factory block (and says so through `log`).
  Seat(SeatConfig config, LogSink log);

  const SeatConfig& config() const { return config_; }
  const std::string& name() const { return config_.name; }
  bool plugged() const { return plugged_; }
  const std::string& plug_id() const { return plug_id_; }
  // Whether the seat is plugged in, for views on other threads.
  bool plugged_for_view() const { return plugged_view_.load(std::memory_order_relaxed); }
  // The plug identifier of the current or last plug ("" before the first),
  // for views on other threads.
  std::string plug_id_for_view() const;

  void PlugIn(const std::string& plug_id);
  void Unplug();

  // The time at which a seat away for a restart comes back; none otherwise.
  std::optional<int64_t> return_at_ns;

  void SetFault(const protocol::FaultSetting& setting);
  void ClearFaults();
  // True when the fault is on; counts one use of a counted fault.
  bool TakeFault(protocol::Fault fault);
  // The unplug fault, asked at each feature report: true when the seat is to
  // leave now. With a count N the seat first answers N feature reports; the
  // fault is off once it fired.
  bool TakeUnplugFault();

  // Output report. 0 and *taken, or an errno value (EMSGSIZE wrong length,
  // EINVAL report id not 0, EIO failed-writes fault).
  int Write(std::span<const uint8_t> report, uint64_t now_ns, uint32_t* taken);
  // Feature reports; *event tells the simulator what the seat was told.
  int SetFeature(std::span<const uint8_t> report, int64_t now_ms, ParamDevice::Event* event);
  int GetFeature(uint32_t length, std::vector<uint8_t>* report);
  // 0 and the text, or ENOENT.
  int GetString(uint32_t index, std::u16string* text) const;

  protocol::SeatInfo Info() const;
  protocol::SeatState State() const;
  protocol::SeatCounters& counters() { return counters_; }
  FrameRecorder& recorder() { return recorder_; }
  const FrameRecorder& recorder() const { return recorder_; }

 private:
  void SaveBlock();

  SeatConfig config_;
  LogSink log_;
  bool plugged_ = false;
  std::atomic<bool> plugged_view_{false};
  mutable std::mutex view_mutex_;
  // Changed by the loop thread under view_mutex_; the loop thread reads it
  // without the lock, other threads (the window) with it.
  std::string plug_id_;
  uint32_t fault_on_[protocol::kFaultCount + 1] = {};  // 0 off, else 1 + remaining uses
  FrameRecorder recorder_;
  ParamDevice params_;
  std::deque<std::vector<uint8_t>> feature_log_;
  size_t feature_log_bytes_ = 0;
  protocol::SeatCounters counters_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_SEAT_H
