// seat_player: a host program for the tests of several processes on one
// seat. It creates an ITremmox object through the activation call, opens the
// seat, plays one effect endlessly and prints "playing" once it has started
// it; it releases the object and exits when its standard input closes (or
// after --ms milliseconds). With --stop-ms it stops the effect that long
// after starting it and then holds the object idle.
//
//   seat_player --zones 0x200 --level 120
//   seat_player --zones 0x400 --saw          (a looped saw tooth: a new
//                                             level at every tick)
#include <poll.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tremmox/tremmox.h"

// An effect whose vibrations are all looped has no length and ends at once:
// a saw tooth is held up by an endless level 1 on the same zones.
bool HoldBeside(ITremmox* tm, uint32_t effect, uint32_t zones) {
  const uint32_t times[] = {0, INFINITE};
  const uint8_t amps[] = {1, 1};
  uint32_t vibration = 0;
  return tm->tmSetVibrationEx(effect, zones, 0, times, amps, 2, &vibration) == S_OK;
}

int main(int argc, char** argv) {
  CLI::App app{"Plays one effect on the seat until standard input closes"};
  uint32_t zones = 0x200;
  int level = 100;
  bool saw = false;
  int ms = -1;
  int stopMs = -1;
  app.add_option("--zones", zones, "zone mask")->required();
  app.add_option("--level", level, "amplitude 0..255")->check(CLI::Range(0, 255));
  app.add_flag("--saw", saw, "a looped saw tooth from 10 to 250 over 100 ms (1 at the fold)");
  app.add_option("--ms", ms, "play this long, then exit");
  app.add_option("--stop-ms", stopMs, "stop the effect this long after starting it");
  CLI11_PARSE(app, argc, argv);

  ITremmox* tm = nullptr;
  if (CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox,
                       reinterpret_cast<void**>(&tm)) != S_OK) {
    std::fprintf(stderr, "seat_player: no ITremmox object\n");
    return 2;
  }
  int32_t status = -1;
  if (tm->tmOpen(&status) != S_OK) {
    std::fprintf(stderr, "seat_player: tmOpen gave status %d\n", status);
    tm->Release();
    return 3;
  }
  uint32_t effect = 0, vibration = 0;
  std::vector<uint32_t> times = saw ? std::vector<uint32_t>{0, 100}
                                    : std::vector<uint32_t>{0, INFINITE};
  std::vector<uint8_t> amps = saw ? std::vector<uint8_t>{10, 250}
                                  : std::vector<uint8_t>{static_cast<uint8_t>(level),
                                                         static_cast<uint8_t>(level)};
  if (tm->tmCreateEffect(&effect) != S_OK ||
      tm->tmSetVibrationEx(effect, zones, saw ? 1 : 0, times.data(), amps.data(),
                           static_cast<uint32_t>(times.size()), &vibration) != S_OK ||
      (saw && !HoldBeside(tm, effect, zones)) || tm->tmStartEffect(effect, INFINITE) != S_OK) {
    std::fprintf(stderr, "seat_player: the effect was refused\n");
    tm->Release();
    return 4;
  }
  std::printf("playing %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);

  pollfd in{STDIN_FILENO, POLLIN, 0};
  char byte;
  if (stopMs >= 0 && poll(&in, 1, stopMs) == 0) tm->tmStopEffect(effect);
  while (poll(&in, 1, ms) > 0 && read(STDIN_FILENO, &byte, 1) > 0) {
  }
  tm->Release();  // the last Release: leaves the seat to the others, or silences it
  return 0;
}
