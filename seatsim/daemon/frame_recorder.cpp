/*
 * Keeps a seat's received output reports in a fixed ring indexed by sequence number modulo
 * capacity. Record copies and deciphers outside the lock. Under the lock it then takes the next
 * sequence number, starting at 1, and overwrites the slot of the oldest. Query, Latest and total
 * read that same counter, so numbers have no gaps and a query can tell which were already
 * overwritten.
 */
#include "seatsim/daemon/frame_recorder.h"

#include <algorithm>

#include "device/frame_cipher.h"

namespace tremmox::seatsim {

// A capacity of 0 becomes 1, so `seq % capacity_` never divides by zero.
FrameRecorder::FrameRecorder(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
  ring_.resize(capacity_);
}

protocol::FrameRecord FrameRecorder::Record(std::span<const uint8_t> wire, uint64_t time_ns) {
  protocol::FrameRecord rec;
  rec.time_ns = time_ns;
  // The length saturates at 255 to fit the 8-bit field; bytes beyond rec.wire's size are not kept.
  rec.length = static_cast<uint8_t>(std::min<size_t>(wire.size(), 255));
  std::copy_n(wire.begin(), std::min(wire.size(), rec.wire.size()), rec.wire.begin());
  // A report shorter than nine bytes lacks part of word B, and the cipher
  // mixes both words: nothing of it can be deciphered.
  if (wire.size() >= device::kFrameBytes) {
    device::Frame w;
    std::copy_n(rec.wire.begin(), w.size(), w.begin());
    const device::Frame plain = device::DecipherFrame(w);
    std::copy(plain.begin(), plain.end(), rec.plain.begin());
    rec.deciphered = true;
  }
  std::lock_guard lock(mutex_);
  rec.seq = next_seq_++;
  ring_[rec.seq % capacity_] = rec;
  return rec;
}

protocol::FramesPage FrameRecorder::Query(uint64_t from_seq, size_t max) const {
  std::lock_guard lock(mutex_);
  protocol::FramesPage page;
  const uint64_t end = next_seq_;
  // With capacity 4 and next_seq_ 7 (six recorded), seqs 3..6 remain, so oldest is 3; before the
  // ring wraps it is 1.
  const uint64_t oldest = end > capacity_ ? end - capacity_ : 1;
  page.oldest_seq = oldest;
  // A from_seq already overwritten skips ahead to the oldest held; next_seq equals `end` once the
  // caller has caught up.
  uint64_t seq = std::max(from_seq, oldest);
  for (; seq < end && page.frames.size() < max; ++seq) page.frames.push_back(ring_[seq % capacity_]);
  page.next_seq = seq;
  return page;
}

std::optional<protocol::FrameRecord> FrameRecorder::Latest() const {
  std::lock_guard lock(mutex_);
  // next_seq_ still 1 means nothing has been recorded.
  if (next_seq_ == 1) return std::nullopt;
  return ring_[(next_seq_ - 1) % capacity_];
}

uint64_t FrameRecorder::total() const {
  std::lock_guard lock(mutex_);
  return next_seq_ - 1;
}

}  // namespace tremmox::seatsim
