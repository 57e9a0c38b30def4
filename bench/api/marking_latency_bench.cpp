// Latency of the marking calls of ITremmox (tmStartEffect, tmSetEffectGain,
// tmUpdateEffectAmplitudes) made from 4 host threads while 256 effects play
// on a simulated seat:
//   healthy  the seat takes every frame;
//   stalled  the seat answers nothing (the simulator's stall fault: every
//            exchange waits for the HID services' time-out) and a fifth
//            thread polls TmGetStatus all the while.
// Each call is timed on its own; p50, p99 and the maximum are taken over all
// calls of all threads. The baseline, measured the same way in the same run,
// is an uncontended lock/unlock pair of a std::mutex.
//
// The library is the real libtmApi.so, registered in a temporary store and
// created through the activation call, driving a tremmox-seatsim process
// through libtremmox-hid.so. Each case runs for kRunMs.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/latency_percentiles.h"
#include "seatsim/tests/sim_process.h"
#include "tremmox/tremmox.h"

namespace {

using Clock = std::chrono::steady_clock;
using tremmox::seatsim::Fault;
using tremmox::seatsim::FaultSetting;

constexpr int kEffects = 256;
constexpr int kCallers = 4;
constexpr auto kRunMs = std::chrono::milliseconds(3000);
// A game calls now and then, not in a tight loop: each caller pauses this
// long between two calls.
constexpr auto kPause = std::chrono::microseconds(200);

using tremmox::bench::Percentiles;
using tremmox::bench::Summarise;

void Report(benchmark::State& state, const char* what, const std::vector<int64_t>& ns) {
  const Percentiles p = Summarise(ns);
  state.counters["p50_us"] = p.p50_us;
  state.counters["p99_us"] = p.p99_us;
  state.counters["max_us"] = p.max_us;
  state.counters["calls"] = static_cast<double>(ns.size());
  std::printf("%-34s %9zu calls  p50 %8.2f us  p99 %8.2f us  max %10.2f us\n", what, ns.size(),
              p.p50_us, p.p99_us, p.max_us);
}

struct Setup;
Setup& Shared();

// One simulator and the library for the whole run.
struct Setup {
  tremmox::seatsim::testing::SimProcess sim;
  ITremmox* tm = nullptr;
  std::vector<uint32_t> effects;
  std::string error;

  Setup() {
    if (!sim.Start({"--seat", "name=seat,frames=1000"})) {
      error = "the simulator did not start";
      return;
    }
    // The setup is never destroyed (the library may still tick while the
    // process ends), so the simulator is ended here; registered before the
    // library is loaded, this runs after the library's own exit handling.
    std::atexit([] {
      Shared().sim.Signal(SIGKILL);
      Shared().sim.Wait();
      std::error_code ignored;
      std::filesystem::remove_all(Shared().sim.dir(), ignored);
    });
    setenv("TREMMOX_SEATSIM_SOCKET", sim.socket().c_str(), 1);
    setenv("TREMMOX_REGISTRY_DIR", (sim.dir() + "/registry").c_str(), 1);
    setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);
    void* library = dlopen(TMAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto reg = library == nullptr ? nullptr
                                  : reinterpret_cast<DllRegisterServerFn>(
                                        dlsym(library, "DllRegisterServer"));
    if (reg == nullptr || reg() != S_OK ||
        CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox,
                         reinterpret_cast<void**>(&tm)) != S_OK) {
      error = "cannot create the ITremmox object";
      return;
    }
    int32_t status = -1;
    if (tm->tmOpen(&status) != S_OK || status != 0) {
      error = "tmOpen did not open the seat";
      return;
    }
    // Every effect a looped saw tooth on two zones, so that every tick
    // computes and writes a new frame.
    const uint32_t times[] = {0, 120, 240};
    const uint8_t amplitudes[] = {10, 200, 10};
    for (int i = 0; i < kEffects; ++i) {
      uint32_t effect = 0;
      uint32_t vibration = 0;
      const uint32_t zones = (i % 2 == 0) ? (tremmox::kZone1 | tremmox::kZone4)
                                          : (tremmox::kZone3 | tremmox::kZone6);
      if (tm->tmCreateEffect(&effect) != S_OK ||
          tm->tmSetVibrationEx(effect, zones, 1, times, amplitudes, 3, &vibration) != S_OK ||
          tm->tmStartEffect(effect, INFINITE) != S_OK) {
        error = "cannot build the effects";
        return;
      }
      effects.push_back(effect);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all playing
  }
};

Setup& Shared() {
  static Setup* setup = new Setup();  // lives until the process ends
  return *setup;
}

// Runs the callers for kRunMs; each call's time in ns.
std::vector<int64_t> RunCallers(Setup& s) {
  std::vector<std::vector<int64_t>> perThread(kCallers);
  std::vector<std::thread> threads;
  const auto until = Clock::now() + kRunMs;
  for (int t = 0; t < kCallers; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int64_t>& out = perThread[t];
      out.reserve(40000);
      uint32_t n = static_cast<uint32_t>(t);
      while (Clock::now() < until) {
        const uint32_t effect = s.effects[(n * 37) % kEffects];
        const auto before = Clock::now();
        switch (n % 3) {
          case 0: s.tm->tmStartEffect(effect, INFINITE); break;
          case 1: s.tm->tmSetEffectGain(effect, 50 + n % 51); break;
          default: s.tm->tmUpdateEffectAmplitudes(effect, 100); break;
        }
        out.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before)
                          .count());
        ++n;
        std::this_thread::sleep_for(kPause);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int64_t> all;
  for (const auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
  return all;
}

void BM_BaselineUncontendedLockUnlock(benchmark::State& state) {
  std::mutex mutex;
  std::vector<int64_t> ns;
  ns.reserve(1 << 20);
  for (auto _ : state) {
    const auto before = Clock::now();
    mutex.lock();
    mutex.unlock();
    ns.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
  }
  Report(state, "baseline: uncontended lock/unlock", ns);
}
BENCHMARK(BM_BaselineUncontendedLockUnlock)->Iterations(1000000)->Unit(benchmark::kNanosecond);

void BM_MarkingCallsHealthySeat(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::vector<int64_t> ns;
  for (auto _ : state) ns = RunCallers(s);
  Report(state, "(a) marking calls, healthy seat", ns);
}
BENCHMARK(BM_MarkingCallsHealthySeat)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MarkingCallsStalledSeatAndStatusPolling(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  if (s.sim.Control()->SetFault("seat", FaultSetting{Fault::kStall, true, 0}) != 0) {
    state.SkipWithError("cannot stall the seat");
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<int> polls{0};
  std::thread poller([&] {
    int32_t status = -1;
    while (!stop.load()) {
      s.tm->TmGetStatus(&status);
      ++polls;
    }
  });
  std::vector<int64_t> ns;
  for (auto _ : state) ns = RunCallers(s);
  stop.store(true);
  poller.join();
  s.sim.Control()->ClearFaults("seat");
  state.counters["status_polls"] = polls.load();
  Report(state, "(b) marking calls, stalled seat", ns);
}
BENCHMARK(BM_MarkingCallsStalledSeatAndStatusPolling)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
