// What a seat owner calls each zone: the body part and the side, as seen by
// the person sitting (odd zones on the left).
#ifndef TREMMOX_SEATSIM_GUI_ZONE_NAMES_H
#define TREMMOX_SEATSIM_GUI_ZONE_NAMES_H

namespace tremmox::seatsim {

// "cushion left", "cushion right", "lower back left", ... for zones 1 to 6;
// "" for any other number.
inline const char* ZoneName(int zone) {
  static const char* const kNames[] = {"cushion left",    "cushion right",
                                       "lower back left", "lower back right",
                                       "upper back left", "upper back right"};
  return zone >= 1 && zone <= 6 ? kNames[zone - 1] : "";
}

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_GUI_ZONE_NAMES_H
