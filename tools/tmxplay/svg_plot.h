// The plot of an effect as an SVG document: one lane per zone (1 to 6, in
// the seat's order), each vibration's curve drawn in the lanes of its zones,
// looped vibrations repeated up to the effect's cycle length, endless points
// marked with an arrow and "inf", and under the curves the zone's combined
// output (the largest value of its vibrations at each moment).
#ifndef TREMMOX_TOOLS_TMXPLAY_SVG_PLOT_H
#define TREMMOX_TOOLS_TMXPLAY_SVG_PLOT_H

#include <string>
#include <vector>

#include "engine/records.h"

namespace tremmox::tmxplay {

struct PlotInput {
  std::string title;                         // shown on top, usually the file name
  engine::EffectRecord effect;               // as read, with clkLength
  std::vector<std::string> vibrationNames;   // one per vibration, for the legend
  int width = 1000;                          // pixels, at least 400
};

// The time the plot spans: the cycle length, or for an endless effect its
// latest finite point time plus room to show the endless hold.
int32_t PlotSpan(const engine::EffectRecord& effect);

// A standalone SVG document. Deterministic: the same input gives the same
// bytes (numbers are written without the locale).
std::string SvgPlot(const PlotInput& input);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_SVG_PLOT_H
