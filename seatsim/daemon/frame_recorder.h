// The frames one seat received: a bounded ring of records, oldest dropped
// first, queryable by sequence number. Thread-safe: the simulator's loop
// records, the views and the queries read, each call under the recorder's
// own lock (held only for the copy).
#ifndef TREMMOX_SEATSIM_DAEMON_FRAME_RECORDER_H
#define TREMMOX_SEATSIM_DAEMON_FRAME_RECORDER_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "seatsim/protocol/seatsim_protocol.h"

namespace tremmox::seatsim {

class FrameRecorder {
 public:
  explicit FrameRecorder(size_t capacity);

  // Records one output report as received (report id first) and deciphers
  // it when it carries all nine bytes. Returns the record.
  protocol::FrameRecord Record(std::span<const uint8_t> wire, uint64_t time_ns);

  // Up to `max` records with seq >= from_seq, oldest first.
  protocol::FramesPage Query(uint64_t from_seq, size_t max) const;
  std::optional<protocol::FrameRecord> Latest() const;
  uint64_t total() const;

 private:
  mutable std::mutex mutex_;
  std::vector<protocol::FrameRecord> ring_;  // guarded by mutex_
  size_t capacity_;
  uint64_t next_seq_ = 1;  // guarded by mutex_
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_FRAME_RECORDER_H
