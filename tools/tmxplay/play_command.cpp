#include "tools/tmxplay/play_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <iostream>
#include <thread>

#include "tools/tmxplay/effect_curves.h"
#include "tools/tmxplay/effect_file.h"
#include "tools/tmxplay/error_report.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/live_display.h"
#include "tools/tmxplay/seat_scan.h"
#include "tools/tmxplay/svg_plot.h"
#include "tools/tmxplay/tremmox_object.h"
#include "tremmox/utf16.h"

namespace tremmox::tmxplay {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> stopSignal{0};
extern "C" void OnStopSignal(int signal) { stopSignal.store(signal); }

// SIGINT, SIGTERM and SIGHUP (the terminal closed) only raise a flag while it lives, so that the play loop
// can stop the effect and close the seat before the program ends.
class StopSignals {
 public:
  StopSignals() {
    stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigaction(SIGHUP, &action, &oldHup_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
  }
  bool raised() const { return stopSignal.load() != 0; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldHup_ {};
};

// The seat opened through the object: closed on every way out. tmClose
// withdraws this object's effects; the engine silences the seat once no
// effect of any object remains.
class OpenSeat {
 public:
  explicit OpenSeat(const TremmoxObject& object) : object_(object) {}
  ~OpenSeat() { object_->tmClose(); }

 private:
  const TremmoxObject& object_;
};

// After the last cycle: two ticks for the engine to retire the effect.
constexpr int64_t kEndMarginMs = 30;
constexpr auto kRefresh = std::chrono::milliseconds(40);
constexpr int64_t kTickMs = 14;  // the library's tick: the finest change a seat can feel

const char* StatusText(int32_t status) {
  switch (status) {
    case kStatusTimerFailed:
      return "the playback timer did not start";
    case kStatusReportTooLong:
      return "the seat found is not usable (its output report is too long)";
    default:
      return "the seat could not be opened";
  }
}

// The seat the library is about to open, for the user to know where to feel
// it; nothing when none is found.
std::optional<SeatInfo> SeatToPlayOn() {
  SeatScan scan;
  return scan.usable() ? SeatTheLibraryPicks(scan.List()) : std::nullopt;
}

// Where the effect is at `elapsed` ms of play: the cycle (0-based) and the
// time into it. An effect whose cycle never ends stays in its first cycle.
struct Position {
  int64_t cycle = 0;
  int64_t inCycle = 0;
};
Position PositionAt(int64_t elapsed, int32_t cycle, int64_t total, uint32_t repeats) {
  if (cycle <= 0) return {0, elapsed};
  const int64_t last = total >= 0 ? int64_t{repeats} - 1 : INT64_MAX;
  const int64_t index = std::min<int64_t>(elapsed / cycle, last);
  return {index, elapsed - index * cycle};
}

}  // namespace

int RunPlay(const PlayOptions& options) {
  std::u16string path;
  if (!Utf8ToUtf16(options.file, &path)) {
    std::cerr << "tmxplay play: " << options.file
              << ": the file name is not valid UTF-8; rename the file" << std::endl;
    return kExitFailed;
  }
  std::string error;
  const auto object = TremmoxObject::Create(&error);
  if (object == nullptr) {
    std::cerr << "tmxplay play: " << error << std::endl;
    return kExitFailed;
  }
  const StopSignals signals;
  const std::optional<SeatInfo> target = SeatToPlayOn();
  int32_t status = -1;  // stays so when tmOpen fails without a status
  const HRESULT opened = (*object)->tmOpen(&status);
  const OpenSeat seat(*object);
  if (FAILED(opened)) {
    char result[16];
    std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(opened));
    std::cerr << "tmxplay play: " << StatusText(status) << " (status " << status << ", result "
              << result << "); check the seat's connection, then try again" << std::endl;
    return kExitFailed;
  }
  if (status == kStatusNoDevice) {
    std::cerr << "tmxplay play: no seat found; playing anyway. Plug the seat in, or start the "
                 "simulator (tremmox-seatsim), to feel it."
              << std::endl;
  } else if (target) {
    std::cout << "Seat: " << target->path << " (" << target->Description() << ")" << std::endl;
  }

  uint32_t effect = 0;
  uint32_t code = 0;
  if (FAILED((*object)->tmCreateEffect(&effect)) ||
      FAILED((*object)->tmLoadEffectFromFile(effect, path.c_str(), &code))) {
    const EffectFile local = ReadEffectFile(options.file);
    const bool located = local.code == code && local.row > 0;
    std::cerr << LoadErrorReport(options.file, located ? local.row : 0,
                                 located ? local.column : 0, code, ErrorText(code))
              << std::endl;
    return kExitFailed;
  }
  // The library holds the effect now; this copy only drives the display.
  EffectFile shown = ReadEffectFile(options.file);
  shown.effect.gain = options.effectGain;
  const int32_t cycle = shown.effect.clkLength;

  (*object)->tmSetGain(options.gain);
  (*object)->tmSetEffectGain(effect, options.effectGain);
  if (FAILED((*object)->tmStartEffect(effect, options.repeats))) {
    std::cerr << "tmxplay play: " << options.file
              << ": the library refused to start the effect; check --repeats" << std::endl;
    return kExitFailed;
  }
  const Clock::time_point start = Clock::now();
  // A cycle that never ends by itself (a point at INFINITE time) would hold
  // for ever; --repeats then counts spans of its finite part and its hold,
  // as the plot shows them, and the effect is stopped after them.
  const int64_t span = cycle > 0 ? cycle : PlotSpan(shown.effect);
  const bool endless = options.repeats == INFINITE;
  const int64_t total = endless ? -1 : span * options.repeats;
  std::cout << "Playing " << options.file << ": " << shown.effect.vibrations.size()
            << " vibration(s), cycle "
            << (cycle < 0 ? "endless (stopped after " + std::to_string(span) + " ms a repeat)"
                          : std::to_string(cycle) + " ms")
            << ", repeats "
            << (endless ? std::string("endless") : std::to_string(options.repeats)) << ", gain "
            << options.gain << " %, effect gain " << options.effectGain << " %" << std::endl;

  // Where the effect stands `elapsed` ms after the start, found once per
  // moment shown and used for its zones and its line.
  auto positionAt = [&](int64_t elapsed) {
    return PositionAt(elapsed, cycle, total, options.repeats);
  };
  auto zonesAt = [&](const Position& at) {
    return ZoneAmplitudes(shown.effect, static_cast<int32_t>(std::min<int64_t>(at.inCycle, INT32_MAX)),
                          options.gain);
  };
  auto lineAt = [&](int64_t elapsed, const Position& at, const std::array<uint8_t, 6>& zones) {
    return LiveLine(elapsed, total, static_cast<uint64_t>(at.cycle) + 1,
                    endless || cycle <= 0 ? 0 : options.repeats, zones);
  };

  // Output to a terminal: one line, redrawn. Otherwise (a pipe, a file): a
  // line whenever the zone amplitudes change and at the start of each cycle,
  // looked at on every tick of the library, so that short pulses show too.
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  bool interrupted = false;
  int64_t looked = -kTickMs;  // the last moment looked at, for plain output
  int64_t lastCycle = -1;
  std::array<uint8_t, 6> lastZones{};
  for (;;) {
    if (signals.raised()) {
      interrupted = true;
      break;
    }
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const bool over = total >= 0 && elapsed >= total + kEndMarginMs;
    const int64_t shownTime = total >= 0 && elapsed > total ? total : elapsed;
    if (terminal) {
      const Position at = positionAt(shownTime);
      const auto zones = over ? std::array<uint8_t, 6>{} : zonesAt(at);
      std::cout << "\r" << lineAt(shownTime, at, zones) << "\x1b[K" << std::flush;
    } else {
      auto look = [&](int64_t t) {
        const bool ended = total >= 0 && t >= total;
        const Position at = positionAt(t);
        const auto zones = ended ? std::array<uint8_t, 6>{} : zonesAt(at);
        const int64_t cycleNow = at.cycle;
        if (zones != lastZones || cycleNow != lastCycle) {
          std::cout << lineAt(t, at, zones) << "\n";
          lastZones = zones;
          lastCycle = cycleNow;
        }
        looked = t;
      };
      for (int64_t t = looked + kTickMs; t <= shownTime; t += kTickMs) look(t);
      if (over && looked < total) look(total);  // the silence at the very end
      std::cout << std::flush;
    }
    if (over) break;
    std::this_thread::sleep_for(kRefresh);
  }
  (*object)->tmStopEffect(effect);
  if (terminal) std::cout << std::endl;
  std::cout << (interrupted ? "Stopped; the seat is silent." : "Done.") << std::endl;
  return interrupted ? kExitInterrupted : kExitOk;
}

}  // namespace tremmox::tmxplay
