// A HID services module that misbehaves, for the panel core's tests. It
// forwards every call to the real module (TREMMOX_HOSTILE_REAL) and spoils
// what TREMMOX_HOSTILE_MODE names:
//   endless   the change monitor always has one more change, its descriptor
//             is always readable;
//   readable  the descriptor is always readable, but no change ever waits;
//   hang      feature reports block for an hour (the 1 s bound broken).
#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hid/hid_services.h"

namespace {

// Opens the module named by TREMMOX_HOSTILE_REAL once, on the first lookup, and keeps the handle
// for the life of the process. If the variable is unset or dlopen fails, every lookup after that
// yields null. RTLD_LOCAL keeps the real module's symbols from resolving later loads, so these
// same-named wrappers stay the ones found.
void* Real(const char* name) {
  static void* module = [] {
    const char* path = std::getenv("TREMMOX_HOSTILE_REAL");
    return path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  }();
  return module != nullptr ? dlsym(module, name) : nullptr;
}

// The mode is read again on every call, so a test can switch TREMMOX_HOSTILE_MODE between runs in
// one process. An unset variable gives an empty string, which matches no mode, so every call is
// forwarded unchanged.
std::string Mode() {
  const char* mode = std::getenv("TREMMOX_HOSTILE_MODE");
  return mode != nullptr ? mode : "";
}

// An eventfd whose counter starts at 1 and is never read stays readable to poll indefinitely. It
// is made once and shared by every monitor.
int AlwaysReadableFd() {
  static const int fd = [] {
    const int e = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);  // counter 1, never read
    return e;
  }();
  return fd;
}

// Defines an exported C function with the real signature. It looks up the same-named symbol once,
// in a function-local static, and passes its arguments straight through.
#define FORWARD(ret, name, params, args)                              \
  extern "C" ret name params {                                        \
    using Fn = ret(*) params;                                         \
    static const auto fn = reinterpret_cast<Fn>(Real(#name));         \
    return fn args;                                                   \
  }

}  // namespace

FORWARD(TmHidDeviceList*, TmHid_EnumeratePresent, (void), ())
FORWARD(uint32_t, TmHid_DeviceListCount, (const TmHidDeviceList* l), (l))
FORWARD(const char*, TmHid_DeviceListPath, (const TmHidDeviceList* l, uint32_t i), (l, i))
FORWARD(void, TmHid_FreeDeviceList, (TmHidDeviceList* l), (l))
FORWARD(TmHidDevice*, TmHid_Open, (const char* p), (p))
FORWARD(void, TmHid_Close, (TmHidDevice* d), (d))
FORWARD(int, TmHid_LastError, (void), ())
FORWARD(BOOLEAN, HidD_GetAttributes, (TmHidDevice* d, HIDD_ATTRIBUTES* a), (d, a))
FORWARD(BOOLEAN, HidD_GetPreparsedData, (TmHidDevice* d, PHIDP_PREPARSED_DATA* p), (d, p))
FORWARD(BOOLEAN, HidD_FreePreparsedData, (PHIDP_PREPARSED_DATA p), (p))
FORWARD(NTSTATUS, HidP_GetCaps, (PHIDP_PREPARSED_DATA p, HIDP_CAPS* c), (p, c))
FORWARD(TmHidMonitor*, TmHid_MonitorOpen, (void), ())
FORWARD(void, TmHid_MonitorClose, (TmHidMonitor* m), (m))

extern "C" BOOLEAN HidD_SetFeature(TmHidDevice* d, const void* r, uint32_t n) {
  // In hang mode the call sleeps for an hour before forwarding. Only a watchdog in the caller can
  // end the command then.
  if (Mode() == "hang") sleep(3600);
  using Fn = BOOLEAN (*)(TmHidDevice*, const void*, uint32_t);
  static const auto fn = reinterpret_cast<Fn>(Real("HidD_SetFeature"));
  return fn(d, r, n);
}

extern "C" BOOLEAN HidD_GetFeature(TmHidDevice* d, void* r, uint32_t n) {
  if (Mode() == "hang") sleep(3600);
  using Fn = BOOLEAN (*)(TmHidDevice*, void*, uint32_t);
  static const auto fn = reinterpret_cast<Fn>(Real("HidD_GetFeature"));
  return fn(d, r, n);
}

// In both spoiling modes, poll on the monitor's descriptor always reports it readable, whatever
// the real monitor holds.
extern "C" int TmHid_MonitorFd(const TmHidMonitor* m) {
  const std::string mode = Mode();
  if (mode == "endless" || mode == "readable") return AlwaysReadableFd();
  using Fn = int (*)(const TmHidMonitor*);
  static const auto fn = reinterpret_cast<Fn>(Real("TmHid_MonitorFd"));
  return fn(m);
}

// In endless mode every call returns 1 with one more arrival of a path that does not exist. In
// readable mode it returns 0, so a readable descriptor never leads to a change.
extern "C" int TmHid_MonitorNext(TmHidMonitor* m, TmHidChange* change) {
  const std::string mode = Mode();
  if (mode == "endless") {
    change->kind = TMHID_ARRIVED;
    std::strcpy(change->path, "/dev/hidraw-never");
    return 1;
  }
  if (mode == "readable") return 0;
  using Fn = int (*)(TmHidMonitor*, TmHidChange*);
  static const auto fn = reinterpret_cast<Fn>(Real("TmHid_MonitorNext"));
  return fn(m, change);
}
