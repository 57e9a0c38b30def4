// What the window shows of one seat, sampled from the simulator: whether it
// is plugged in and under which plug identifier, the zone amplitudes of its last frame, and the frames of the
// last few seconds for the timeline. Owns its samples; reads the seat's
// recorder (thread-safe) on the window thread, never touches sockets.
#ifndef TREMMOX_SEATSIM_GUI_SEAT_VIEW_MODEL_H
#define TREMMOX_SEATSIM_GUI_SEAT_VIEW_MODEL_H

#include <QObject>
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "seatsim/daemon/seat.h"

namespace tremmox::seatsim {

class SeatViewModel : public QObject {
  Q_OBJECT

 public:
  struct Sample {
    int64_t time_ns = 0;
    std::array<uint8_t, 6> zones{};
  };

  // `seat` must outlive the model.
  SeatViewModel(const Seat& seat, int64_t window_ns, QObject* parent = nullptr);

  // Takes the frames recorded since the last call and drops samples older
  // than the window before `now_ns`. Emits changed() when anything moved.
  void Poll(int64_t now_ns);

  const Seat& seat() const { return seat_; }
  bool plugged() const { return plugged_; }
  // The identifier of the current plug, or of the last one while unplugged.
  const std::string& plug_id() const { return plug_id_; }
  uint64_t frames() const { return frames_; }
  const std::array<uint8_t, 6>& zones() const { return zones_; }
  // Oldest first; the amplitudes hold from each sample to the next.
  const std::deque<Sample>& history() const { return history_; }
  // The amplitudes in force before the oldest sample.
  const std::array<uint8_t, 6>& before_history() const { return before_history_; }
  int64_t window_ns() const { return window_ns_; }
  int64_t now_ns() const { return now_ns_; }

 signals:
  void changed();

 private:
  const Seat& seat_;
  int64_t window_ns_;
  int64_t now_ns_ = 0;
  uint64_t next_seq_ = 1;
  uint64_t frames_ = 0;
  bool plugged_ = false;
  std::string plug_id_;
  std::array<uint8_t, 6> zones_{};
  std::array<uint8_t, 6> before_history_{};
  std::deque<Sample> history_;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_SEAT_VIEW_MODEL_H
