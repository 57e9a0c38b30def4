// PNG output of a plot, rendered from its SVG with Qt (builds with the Qt
// parts only).
#ifndef TREMMOX_TOOLS_TMXPLAY_PNG_EXPORT_H
#define TREMMOX_TOOLS_TMXPLAY_PNG_EXPORT_H

#include <string>

namespace tremmox::tmxplay {

// Renders `svg` at its own size and saves it as PNG at `path`. When the
// process has no QGuiApplication, makes one for the duration of the call
// (offscreen unless QT_QPA_PLATFORM says otherwise). False with a reason in *error on failure.
// Call from the main thread.
bool WritePng(const std::string& svg, const std::string& path, std::string* error);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_PNG_EXPORT_H
