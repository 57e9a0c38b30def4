// tmxplay plot FILE -o OUT: draws an effect file's vibrations, per zone, over
// one cycle, as SVG (always) or PNG (in builds with the Qt parts).
#ifndef TREMMOX_TOOLS_TMXPLAY_PLOT_COMMAND_H
#define TREMMOX_TOOLS_TMXPLAY_PLOT_COMMAND_H

#include <string>

namespace tremmox::tmxplay {

struct PlotOptions {
  std::string file;
  std::string output;  // ends in .svg or .png
  int width = 1000;    // pixels
};

// Reads the file with the loader's own reading (no library or seat needed)
// and writes the plot. Returns 0, 1 when the file does not load or the
// output cannot be written (the fault's place, code, description and
// remedy on standard error), 2 for an output type this build cannot write.
int RunPlot(const PlotOptions& options);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_PLOT_COMMAND_H
