// tremmox-kernel-probe: measurements for the kernel test tier, run inside
// the test machine by kernel_tests.sh.
//
//   kernel_probe latency SOCKET SEAT PATH_PREFIX FRAMES
//     Writes FRAMES output reports, each carrying its number, through the HID
//     services module to the first interface whose path starts with
//     PATH_PREFIX ("/dev/hidraw" or "seatsim:"), one every 2 ms, then asks the
//     simulator at SOCKET which of them seat SEAT received and when. Prints
//     "received R of N median_us M p95_us P" (same monotonic clock on both
//     sides). Exit 1 when a frame is missing or the seat cannot be reached.
//   kernel_probe calls SECONDS
//     As a game: opens tmApi, plays an endless effect and, every 5 ms for
//     SECONDS, marks (tmSetGain, tmStartEffect) and asks TmGetStatus. Prints
//     "calls N marking_max_ms M status_max_ms S": the longest pair of marking
//     calls and the longest TmGetStatus.
//   kernel_probe changes SECONDS
//     Opens the HID module's change monitor, prints "watching" once it is
//     open, then one line "arrived PATH" or "removed PATH" per change for
//     SECONDS. Exit 1 when the monitor does not open.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/hid_binding.h"
#include "platform/hid/hid_services.h"
#include "seatsim/client/seatsim_client.h"
#include "tremmox/tremmox.h"

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The HID services module, bound by name as every program binds it; every
// entry null when it does not load, and *why says why.
tremmox::hid::HidBinding LoadHid(std::string* why) {
  void* module = tremmox::hid::OpenHidModule("libtremmox-hid.so", why);
  return module != nullptr ? tremmox::hid::BindHidModule(module) : tremmox::hid::HidBinding{};
}

int Latency(const std::string& socket, const std::string& seat, const std::string& prefix, int frames) {
  std::string why;
  const tremmox::hid::HidBinding hid = LoadHid(&why);
  using E = tremmox::hid::HidEntry;
  const std::string missing =
      hid.Missing({E::TmHid_EnumeratePresent, E::TmHid_DeviceListCount, E::TmHid_DeviceListPath,
                   E::TmHid_FreeDeviceList, E::TmHid_Open, E::TmHid_Write, E::TmHid_Close,
                   E::TmHid_LastErrorText});
  if (!why.empty() || !missing.empty()) {
    std::fprintf(stderr, "kernel_probe: cannot bind libtremmox-hid.so: %s\n",
                 why.empty() ? ("it lacks " + missing).c_str() : why.c_str());
    return 1;
  }
  std::string path;
  if (TmHidDeviceList* list = hid.TmHid_EnumeratePresent()) {
    for (uint32_t i = 0; i < hid.TmHid_DeviceListCount(list); ++i) {
      const std::string p = hid.TmHid_DeviceListPath(list, i);
      if (p.rfind(prefix, 0) == 0) {
        path = p;
        break;
      }
    }
    hid.TmHid_FreeDeviceList(list);
  }
  if (path.empty()) {
    std::fprintf(stderr, "kernel_probe: no interface starting with %s\n", prefix.c_str());
    return 1;
  }
  std::unique_ptr<tremmox::seatsim::ControlClient> control;
  if (tremmox::seatsim::ControlClient::Connect(socket, 5000, &control) != 0) {
    std::fprintf(stderr, "kernel_probe: no simulator at %s\n", socket.c_str());
    return 1;
  }
  std::vector<tremmox::seatsim::FrameRecord> before;
  if (control->AllFrames(seat, 0, &before) != 0) return 1;
  const uint64_t from = before.empty() ? 0 : before.back().seq + 1;

  TmHidDevice* device = hid.TmHid_Open(path.c_str());
  if (device == TMHID_INVALID_HANDLE) {
    std::fprintf(stderr, "kernel_probe: %s\n", hid.TmHid_LastErrorText());
    return 1;
  }
  // Byte 0 is the report id; bytes 1..4 the frame's number, with a marker.
  std::vector<int64_t> sent(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    uint8_t report[9] = {0, 0xB7};
    std::memcpy(report + 2, &i, sizeof i);
    sent[static_cast<size_t>(i)] = NowNs();
    uint32_t written = 0;
    if (!hid.TmHid_Write(device, report, sizeof report, &written) || written != sizeof report) {
      std::fprintf(stderr, "kernel_probe: write %d failed: %s\n", i, hid.TmHid_LastErrorText());
      hid.TmHid_Close(device);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  hid.TmHid_Close(device);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::vector<tremmox::seatsim::FrameRecord> got;
  if (control->AllFrames(seat, from, &got) != 0) return 1;
  std::vector<int64_t> latency;
  for (const auto& f : got) {
    if (f.length != 9 || f.wire[1] != 0xB7) continue;
    int i = 0;
    std::memcpy(&i, f.wire.data() + 2, sizeof i);
    if (i < 0 || i >= frames) continue;
    latency.push_back(static_cast<int64_t>(f.time_ns) - sent[static_cast<size_t>(i)]);
  }
  std::sort(latency.begin(), latency.end());
  const auto at = [&](double q) {
    return latency.empty() ? 0 : latency[static_cast<size_t>(q * static_cast<double>(latency.size() - 1))];
  };
  std::printf("received %zu of %d median_us %" PRId64 " p95_us %" PRId64 "\n", latency.size(), frames,
              at(0.5) / 1000, at(0.95) / 1000);
  return latency.size() == static_cast<size_t>(frames) ? 0 : 1;
}

int Calls(int seconds) {
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox, &object))) {
    std::fprintf(stderr, "kernel_probe: %s\n", TmGetActivationError());
    return 1;
  }
  auto* api = static_cast<ITremmox*>(object);
  int32_t status = 0;
  api->tmOpen(&status);
  uint32_t effect = 0;
  api->tmCreateEffect(&effect);
  uint32_t vibration = 0;
  api->tmSetSimpleVibration(effect, tremmox::kAllZones, 0, INFINITE, 200, &vibration);
  api->tmStartEffect(effect, INFINITE);
  int64_t worst_marking = 0;
  int64_t worst_status = 0;
  long calls = 0;
  const int64_t end = NowNs() + int64_t{seconds} * 1'000'000'000;
  while (NowNs() < end) {
    const int64_t t0 = NowNs();
    api->tmSetGain(static_cast<uint32_t>(50 + calls % 50));
    api->tmStartEffect(effect, INFINITE);
    const int64_t t1 = NowNs();
    api->TmGetStatus(&status);
    const int64_t t2 = NowNs();
    worst_marking = std::max(worst_marking, t1 - t0);
    worst_status = std::max(worst_status, t2 - t1);
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  api->Release();
  std::printf("calls %ld marking_max_ms %.1f status_max_ms %.1f\n", calls,
              static_cast<double>(worst_marking) / 1e6, static_cast<double>(worst_status) / 1e6);
  return 0;
}

int Changes(int seconds) {
  std::string why;
  const tremmox::hid::HidBinding hid = LoadHid(&why);
  TmHidMonitor* monitor = hid.TmHid_MonitorOpen != nullptr ? hid.TmHid_MonitorOpen() : nullptr;
  if (monitor == nullptr) {
    std::fprintf(stderr, "kernel_probe: no monitor: %s\n", why.c_str());
    return 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  const int64_t end = NowNs() + int64_t{seconds} * 1'000'000'000;
  for (int64_t now = NowNs(); now < end; now = NowNs()) {
    pollfd p{hid.TmHid_MonitorFd(monitor), POLLIN, 0};
    poll(&p, 1, static_cast<int>((end - now) / 1'000'000) + 1);
    TmHidChange change{};
    while (hid.TmHid_MonitorNext(monitor, &change) == 1) {
      std::printf("%s %s\n", change.kind == TMHID_ARRIVED ? "arrived" : "removed", change.path);
      std::fflush(stdout);
    }
  }
  hid.TmHid_MonitorClose(monitor);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "latency" && argc == 6) return Latency(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  if (mode == "calls" && argc == 3) return Calls(std::atoi(argv[2]));
  if (mode == "changes" && argc == 3) return Changes(std::atoi(argv[2]));
  std::fprintf(stderr,
               "usage: kernel_probe latency SOCKET SEAT PATH_PREFIX FRAMES | calls SECONDS | "
               "changes SECONDS\n");
  return 2;
}
