/*
 * Poll copies the seat's plug state and new recorder frames into samples for the views and trims
 * them to the time window. changed() fires only when the time, the plug state or the frames moved.
 */
#include "seatsim/gui/seat_view_model.h"

namespace tremmox::seatsim {

SeatViewModel::SeatViewModel(const Seat& seat, int64_t window_ns, QObject* parent)
    : QObject(parent), seat_(seat), window_ns_(window_ns) {}

void SeatViewModel::Poll(int64_t now_ns) {
  bool moved = now_ns != now_ns_;
  now_ns_ = now_ns;
  const bool plugged = seat_.plugged_for_view();
  std::string plug_id = seat_.plug_id_for_view();
  if (plugged != plugged_ || plug_id != plug_id_) {
    plugged_ = plugged;
    plug_id_ = std::move(plug_id);
    moved = true;
  }
  for (;;) {
    // Pages of up to 4096 start at next_seq_; a full page means more frames may be waiting.
    const protocol::FramesPage page = seat_.recorder().Query(next_seq_, 4096);
    for (const protocol::FrameRecord& f : page.frames) {
      // Frames that were not deciphered still count in frames_ but add no sample.
      if (!f.deciphered) continue;
      Sample s;
      s.time_ns = static_cast<int64_t>(f.time_ns);
      for (int z = 0; z < 6; ++z) s.zones[z] = f.Zone(z + 1);
      history_.push_back(s);
      zones_ = s.zones;
      moved = true;
    }
    next_seq_ = page.next_seq;
    if (page.frames.size() < 4096) break;
  }
  frames_ = seat_.recorder().total();
  // Keep one sample older than the window: it says what held at its start.
  while (history_.size() > 1 && history_[1].time_ns < now_ns - window_ns_) {
    before_history_ = history_.front().zones;
    history_.pop_front();
  }
  if (moved) emit changed();
}

}  // namespace tremmox::seatsim
