// A minimal host program for the Tremmox seat: it creates the library's
// object through component activation and plays a short vibration on all
// six zones. It uses only the public headers and libtremmox-activation.
//
// Register the library first:  tmregsvr /path/to/libtmApi.so
// Then run:                    tremmox-host-example
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "tremmox/tremmox.h"

namespace {

// UTF-16 text (error descriptions) as UTF-8 for the terminal.
std::string ToUtf8(const char16_t* text) {
  std::string out;
  return tremmox::Utf16ToUtf8(text, &out) ? out : std::string("(not valid UTF-16)");
}

const char* StatusText(int32_t status) {
  switch (status) {
    case tremmox::kStatusOpen: return "seat open";
    case tremmox::kStatusNoDevice: return "no seat found; effects play once one is attached";
    case tremmox::kStatusTimerFailed: return "the playback timer did not start";
    case tremmox::kStatusReportTooLong: return "the seat found is not usable";
    default: return "unknown status";
  }
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08" PRIX32 "\n", what, static_cast<uint32_t>(hr));
  return false;
}

// Everything after activation; false on a failure, which it has reported.
bool PlayRamp(ITremmox* seat) {
  int32_t version = 0;
  if (!Check(seat->TmGetApiVersion(&version), "TmGetApiVersion")) return false;
  std::printf("API version: %" PRId32 "\n", version);

  // Without a seat the library still takes effects; a game goes on playing.
  int32_t status = -1;
  const HRESULT opened = seat->tmOpen(&status);
  if (SUCCEEDED(opened)) {
    std::printf("tmOpen: status %" PRId32 " (%s)\n", status, StatusText(status));
  } else {
    std::printf("tmOpen: failed with 0x%08" PRIX32 "; going on without the seat\n",
                static_cast<uint32_t>(opened));
  }

  uint32_t effect = 0;
  if (!Check(seat->tmCreateEffect(&effect), "tmCreateEffect")) return false;
  std::printf("Created effect %" PRIu32 "\n", effect);

  // A ramp on all six zones: from silence to full strength in 400 ms.
  const uint32_t times[] = {0, 200, 400};
  const uint8_t amplitudes[] = {0, 128, 255};
  uint32_t vibration = 0;
  if (!Check(seat->tmSetVibration(effect, tremmox::kAllZones, times, amplitudes, 3, &vibration),
             "tmSetVibration")) {
    return false;
  }
  std::printf("Added vibration %" PRIu32 ": ramp 0 to 255 over 400 ms on zones 0x%04" PRIX32 "\n",
              vibration, tremmox::kAllZones);

  // A vibration whose time runs backwards is refused; validation says why.
  const uint32_t badTimes[] = {0, 300, 100};
  uint32_t errorCode = 0;
  const HRESULT validated =
      seat->tmValidateVibration(&errorCode, tremmox::kAllZones, 3, badTimes, amplitudes);
  if (SUCCEEDED(validated) || errorCode == tremmox::kErrNone) {
    std::fprintf(stderr, "tmValidateVibration accepted a vibration whose time runs backwards\n");
    return false;
  }
  char16_t text[tremmox::kErrorTextUnits];
  if (!Check(seat->tmGetErrorDescriptionByCode(errorCode, 1033, text),
             "tmGetErrorDescriptionByCode")) {
    return false;
  }
  std::printf("A bad vibration was refused with code %" PRIu32 ": %s\n", errorCode,
              ToUtf8(text).c_str());
  if (!Check(seat->tmGetErrorDescriptionByCode(errorCode, tremmox::kLangRussian, text),
             "tmGetErrorDescriptionByCode")) {
    return false;
  }
  std::printf("  in Russian: %s\n", ToUtf8(text).c_str());

  uint32_t length = 0;
  uint8_t infinite = 0;
  if (!Check(seat->tmGetEffectLength(effect, &length, &infinite), "tmGetEffectLength")) {
    return false;
  }
  if (!Check(seat->tmStartEffect(effect, 1), "tmStartEffect")) return false;
  std::printf("Playing effect %" PRIu32 " once for %" PRIu32 " ms\n", effect, length);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(length));
  return true;
}

}  // namespace

int main() {
  void* object = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITremmox, &object);
  if (FAILED(hr)) {
    std::fprintf(stderr, "Cannot create the Tremmox object: 0x%08" PRIX32 "\n%s\n",
                 static_cast<uint32_t>(hr), TmGetActivationError());
    if (hr == REGDB_E_CLASSNOTREG) {
      std::fprintf(stderr, "Register the library first: tmregsvr /path/to/libtmApi.so\n");
    }
    return 1;
  }
  auto* seat = static_cast<ITremmox*>(object);
  const bool played = PlayRamp(seat);
  // The last Release closes the object: its effects are removed.
  seat->Release();
  std::printf(played ? "Done.\n" : "Stopped after a failure.\n");
  return played ? 0 : 1;
}
