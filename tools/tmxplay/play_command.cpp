#include "tools/tmxplay/play_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "tools/tmxplay/effect_curves.h"
#include "tools/tmxplay/effect_file.h"
#include "tools/tmxplay/error_report.h"
#include "tools/tmxplay/exit_codes.h"
#include "tools/tmxplay/live_display.h"
#include "tools/tmxplay/tremmox_object.h"

namespace tremmox::tmxplay {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> stopSignal{0};
extern "C" void OnStopSignal(int signal) { stopSignal.store(signal); }

// SIGINT and SIGTERM only raise a flag while it lives, so that the play loop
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
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  bool raised() const { return stopSignal.load() != 0; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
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
constexpr auto kPlainRefresh = std::chrono::milliseconds(500);  // output is not a terminal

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

}  // namespace

int RunPlay(const PlayOptions& options) {
  const auto path = Utf8ToUtf16(options.file);
  if (!path) {
    std::cerr << "tmxplay play: " << options.file
              << ": the file name is not valid UTF-8; rename the file" << std::endl;
    return kExitFailed;
  }
  std::string error;
  const auto object = TremmoxObject::Create(&error);
  if (object == nullptr) {
    std::cerr << "tmxplay play: " << error << std::endl;
    return kExitNoLibrary;
  }
  const StopSignals signals;
  int32_t status = -1;  // stays so when tmOpen fails without a status
  const HRESULT opened = (*object)->tmOpen(&status);
  const OpenSeat seat(*object);
  if (FAILED(opened)) {
    char result[16];
    std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(opened));
    std::cerr << "tmxplay play: " << StatusText(status) << " (status " << status << ", result "
              << result << "); check the seat's connection, then try again" << std::endl;
    return kExitNoLibrary;
  }
  if (status == kStatusNoDevice) {
    std::cerr << "tmxplay play: no seat found; playing anyway. Plug the seat in, or start the "
                 "simulator (tremmox-seatsim), to feel it."
              << std::endl;
  }

  uint32_t effect = 0;
  uint32_t code = 0;
  if (FAILED((*object)->tmCreateEffect(&effect)) ||
      FAILED((*object)->tmLoadEffectFromFile(effect, path->c_str(), &code))) {
    const EffectFile local = ReadEffectFile(options.file);
    const bool located = local.code == code && local.row > 0;
    std::cerr << LoadErrorReport(options.file, located ? local.row : 0,
                                 located ? local.column : 0, code, object->ErrorText(code))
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
  const bool endless = cycle < 0 || options.repeats == INFINITE;
  const int64_t total = endless ? -1 : int64_t{cycle} * options.repeats;
  std::cout << "Playing " << options.file << ": " << shown.effect.vibrations.size()
            << " vibration(s), cycle " << (cycle < 0 ? std::string("endless")
                                                     : std::to_string(cycle) + " ms")
            << ", repeats "
            << (options.repeats == INFINITE ? std::string("endless")
                                            : std::to_string(options.repeats))
            << ", gain " << options.gain << " %, effect gain " << options.effectGain << " %"
            << std::endl;

  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  Clock::time_point lastPrinted{};
  bool interrupted = false;
  for (;;) {
    if (signals.raised()) {
      interrupted = true;
      break;
    }
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const bool over = total >= 0 && elapsed >= total + kEndMarginMs;
    const int64_t shownTime = total >= 0 && elapsed > total ? total : elapsed;
    const int64_t cycleIndex = cycle > 0 ? std::min<int64_t>(shownTime / cycle,
                                                             total >= 0 ? options.repeats - 1
                                                                        : INT64_MAX)
                                         : 0;
    const int64_t inCycle = cycle > 0 ? shownTime - cycleIndex * cycle : shownTime;
    const auto zones = over ? std::array<uint8_t, 6>{}
                            : ZoneAmplitudes(shown.effect, static_cast<int32_t>(inCycle),
                                             options.gain);
    const std::string line =
        LiveLine(shownTime, total, static_cast<uint64_t>(cycleIndex) + 1,
                 endless ? 0 : options.repeats, zones);
    const Clock::time_point now = Clock::now();
    if (terminal) {
      std::cout << "\r" << line << "\x1b[K" << std::flush;
    } else if (over || now - lastPrinted >= kPlainRefresh) {
      std::cout << line << std::endl;
      lastPrinted = now;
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
