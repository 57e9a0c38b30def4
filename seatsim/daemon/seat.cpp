/*
 * Keeps the state of one simulated seat and applies requests to it. Write checks output reports
 * and records them in the frame recorder. SetFeature logs the zero-padded report, lets the
 * ParamDevice interpret it under any answer faults, and persists saved blocks. fault_on_ is
 * indexed by Fault value: SetFault arms entries, and TakeFault or TakeUnplugFault consume them
 * where each request passes. PlugIn and Unplug both reset the ParamDevice and publish the plugged
 * state and plug id to other threads.
 */
#include "seatsim/daemon/seat.h"

#include <cerrno>

#include "seatsim/daemon/eeprom_file.h"

namespace tremmox::seatsim {

namespace proto = protocol;

namespace {

// A fault with no count is stored as this value: TakeFault never decrements it, and State reports
// it as count 0.
constexpr uint32_t kUntilCleared = 0xFFFFFFFFu;

std::vector<uint8_t> InitialBlock(const SeatConfig& config, const LogSink& log) {
  const bool short_layout = config.version == kShortBlockFirmware;
  std::vector<uint8_t> block = FactoryBlock(short_layout);
  if (config.eeprom_path.empty()) return block;
  std::string error;
  // On failure the block is rebuilt from the factory layout, rather than keeping whatever
  // LoadEeprom left in it.
  if (!LoadEeprom(config.eeprom_path, block.size(), &block, &error)) {
    block = FactoryBlock(short_layout);
    if (log) log(config.name + ": EEPROM " + config.eeprom_path + " " + error + ", factory block");
  }
  return block;
}

}  // namespace

// recorder_ and params_ read config_ and log_, not the moved-from arguments, which relies on those
// members being declared first.
Seat::Seat(SeatConfig config, LogSink log)
    : config_(std::move(config)),
      log_(std::move(log)),
      recorder_(config_.frame_capacity),
      params_(config_.version == kShortBlockFirmware, config_.feature_length,
              InitialBlock(config_, log_)) {}

void Seat::PlugIn(const std::string& plug_id) {
  {
    // Written by the loop thread alone, which also reads it without the lock.
    std::lock_guard lock(view_mutex_);
    plug_id_ = plug_id;
  }
  plugged_ = true;
  plugged_view_.store(true, std::memory_order_relaxed);
  // Plugging in cancels any pending return from a restart.
  return_at_ns.reset();
  params_.Reset();
}

std::string Seat::plug_id_for_view() const {
  std::lock_guard lock(view_mutex_);
  return plug_id_;
}

void Seat::Unplug() {
  plugged_ = false;
  plugged_view_.store(false, std::memory_order_relaxed);
  params_.Reset();
}

void Seat::SetFault(const proto::FaultSetting& s) {
  const auto i = static_cast<size_t>(s.fault);
  // Index 0 is unused, and values outside 1..kFaultCount are ignored.
  if (i < 1 || i > proto::kFaultCount) return;
  if (s.fault == proto::Fault::kUnplug) {
    // Count N is stored as N+1, and TakeUnplugFault fires when the value reaches 0. For N=2 it
    // stores 3, answers two feature ops (3→2→1) and fires on the third; N=0 fires on the first.
    fault_on_[i] = s.on ? 1 + s.count : 0;  // 1 + the reports answered first
    return;
  }
  // For other faults, a count N fires N times and a count of 0 lasts until cleared.
  fault_on_[i] = !s.on ? 0 : (s.count == 0 ? kUntilCleared : s.count);
}

void Seat::ClearFaults() {
  for (uint32_t& f : fault_on_) f = 0;
}

bool Seat::TakeUnplugFault() {
  uint32_t& f = fault_on_[static_cast<size_t>(proto::Fault::kUnplug)];
  if (f == 0) return false;
  return --f == 0;
}

bool Seat::TakeFault(proto::Fault fault) {
  uint32_t& f = fault_on_[static_cast<size_t>(fault)];
  if (f == 0) return false;
  // For example, a count of 2 returns true, true, and then false.
  if (f != kUntilCleared) --f;
  return true;
}

int Seat::Write(std::span<const uint8_t> report, uint64_t now_ns, uint32_t* taken) {
  int error = 0;
  // The fail-writes fault is consumed only by reports of the right length with report id 0.
  if (report.size() != config_.output_length) {
    error = EMSGSIZE;
  } else if (report[0] != 0) {
    error = EINVAL;
  } else if (TakeFault(proto::Fault::kFailWrites)) {
    error = EIO;
  }
  if (error != 0) {
    ++counters_.writes_failed;
    return error;
  }
  // A short write reports success with one byte fewer taken; it is counted as failed and not
  // recorded.
  if (TakeFault(proto::Fault::kShortWrites)) {
    ++counters_.writes_failed;
    *taken = static_cast<uint32_t>(report.size() - 1);
    return 0;
  }
  recorder_.Record(report, now_ns);
  ++counters_.frames;
  *taken = static_cast<uint32_t>(report.size());
  return 0;
}

int Seat::SetFeature(std::span<const uint8_t> report, int64_t now_ms, ParamDevice::Event* event) {
  if (report.empty()) return EINVAL;
  if (report.size() > config_.feature_length) return EMSGSIZE;
  if (report[0] != 0) return EINVAL;
  // Padding to feature_length means ParamDevice and the log always see full-length reports.
  std::vector<uint8_t> padded(report.begin(), report.end());
  padded.resize(config_.feature_length, 0);
  feature_log_.push_back(padded);
  feature_log_bytes_ += padded.size();
  // Drops the oldest reports until both caps hold, but always keeps the newest one even if it
  // alone exceeds the byte cap.
  while (feature_log_.size() > proto::kFeatureLogReports ||
         (feature_log_bytes_ > proto::kFeatureLogBytes && feature_log_.size() > 1)) {
    feature_log_bytes_ -= feature_log_.front().size();
    feature_log_.pop_front();
  }
  AnswerFaults faults;
  // The answer faults act on read requests only, and count one per read.
  if (padded.size() >= 3 && padded[1] == 0xA5 && padded[2] == 0xC5) {
    faults.wrong_marker = TakeFault(proto::Fault::kWrongMarker);
    faults.wrong_crc = TakeFault(proto::Fault::kWrongCrc);
    faults.oversize = TakeFault(proto::Fault::kOversizeBlock);
    faults.short_length = TakeFault(proto::Fault::kShortLength);
  }
  // The snapshot lets a dropped save restore the block as it was.
  const std::vector<uint8_t> stored_before = params_.block();
  ParamDevice::Event e = params_.SetFeature(padded, now_ms, faults);
  // A dropped save: the seat says nothing, the stored block stays as it was.
  if (e == ParamDevice::Event::kSaved && TakeFault(proto::Fault::kDropWrites)) {
    params_.RestoreBlock(stored_before);
    // With the event set to kNone, a dropped save neither counts nor reaches SaveBlock.
    e = ParamDevice::Event::kNone;
    if (log_) log_(name() + ": save block dropped (fault)");
  }
  switch (e) {
    case ParamDevice::Event::kSaved:
      ++counters_.blocks_saved;
      SaveBlock();
      break;
    case ParamDevice::Event::kTested:
      ++counters_.blocks_tested;
      if (log_) log_(name() + ": test block received");
      break;
    case ParamDevice::Event::kCrcError:
      ++counters_.crc_errors;
      if (log_) log_(name() + ": block write dropped, CRC does not match");
      break;
    case ParamDevice::Event::kRefused:
      ++counters_.blocks_refused;
      if (log_) log_(name() + ": block write refused (length or command)");
      break;
    case ParamDevice::Event::kRestart:
      ++counters_.restarts;
      break;
    case ParamDevice::Event::kDefault:
      ++counters_.defaults;
      // A defaults command persists the block just like a save.
      SaveBlock();
      break;
    default:
      break;
  }
  *event = e;
  return 0;
}

void Seat::SaveBlock() {
  if (config_.eeprom_path.empty()) {
    if (log_) log_(name() + ": block stored");
    return;
  }
  const std::string error = SaveEeprom(config_.eeprom_path, params_.block());
  // A save failure is only logged; SetFeature still returns 0.
  if (log_) log_(name() + (error.empty() ? ": block saved to " + config_.eeprom_path : ": EEPROM save failed: " + error));
}

int Seat::GetFeature(uint32_t length, std::vector<uint8_t>* report) {
  if (length < config_.feature_length || length > proto::kMaxReport) return EMSGSIZE;
  // Length is checked before the no-answer fault, so bad lengths do not consume it.
  if (TakeFault(proto::Fault::kNoAnswer)) return EPIPE;
  std::vector<uint8_t> r = params_.GetFeature();
  // The answer is zero-padded up to the requested length.
  r.resize(length, 0);
  *report = std::move(r);
  return 0;
}

int Seat::GetString(uint32_t index, std::u16string* text) const {
  const auto it = config_.strings.find(index);
  if (it == config_.strings.end()) return ENOENT;
  *text = it->second;
  return 0;
}

proto::SeatInfo Seat::Info() const {
  proto::SeatInfo info;
  info.name = config_.name;
  info.plug_id = plugged_ ? plug_id_ : std::string();
  info.plugged = plugged_;
  info.attributes = {config_.vendor, config_.product, config_.version};
  info.caps = {config_.input_length, config_.output_length, config_.feature_length};
  return info;
}

proto::SeatState Seat::State() const {
  proto::SeatState s;
  s.info = Info();
  s.block = params_.block();
  s.test_block = params_.test_block();
  s.counters = counters_;
  s.feature_log.assign(feature_log_.begin(), feature_log_.end());
  for (uint8_t i = 1; i <= proto::kFaultCount; ++i) {
    if (fault_on_[i] != 0) {
      // Counted faults show their stored value, which for the unplug fault is one more than the
      // reports still answered.
      s.faults.push_back({static_cast<proto::Fault>(i), fault_on_[i] == kUntilCleared ? 0 : fault_on_[i]});
    }
  }
  return s;
}

}  // namespace tremmox::seatsim
