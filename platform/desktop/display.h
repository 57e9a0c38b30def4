// Whether a Qt program can open its windows here: a display named by the
// session, or a Qt platform chosen by hand. Qt itself aborts without one, so
// our programs ask first and say what is missing.
#ifndef TREMMOX_PLATFORM_DESKTOP_DISPLAY_H
#define TREMMOX_PLATFORM_DESKTOP_DISPLAY_H

#include <cstdlib>

namespace tremmox::platform {

// The variable is set and not empty.
inline bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// DISPLAY or WAYLAND_DISPLAY names a display.
inline bool HasDisplay() { return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY"); }

// A display, or QT_QPA_PLATFORM naming a platform that needs none
// (offscreen, vnc).
inline bool QtCanStart() { return HasDisplay() || EnvironmentSet("QT_QPA_PLATFORM"); }

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_DESKTOP_DISPLAY_H
