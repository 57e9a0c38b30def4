// How late the playback timer's callbacks run, against a bare loop of
// clock_nanosleep on absolute CLOCK_MONOTONIC deadlines, measured in the same
// run: both sample 14 ms periods for 10 s each, in alternating blocks of
// 0.5 s so that both see the same load. Lateness is the time from a deadline to
// the start of the work done for it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/timer/periodic_timer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto kPeriod = 14ms;
constexpr auto kBlock = 500ms;
constexpr int kBlocks = 20;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BareBlock(std::vector<double>& lateness) {
  const auto start = Clock::now();
  auto deadline = start + kPeriod;
  while (deadline < start + kBlock) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    const timespec due{static_cast<time_t>(ns.count() / 1000000000),
                       static_cast<long>(ns.count() % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
    }
    const auto woke = Clock::now();
    lateness.push_back(Us(woke - deadline));
    deadline += kPeriod;
    while (deadline <= woke) deadline += kPeriod;  // skip as the timer does
  }
}

void TimerBlock(std::vector<double>& lateness) {
  std::mutex m;
  std::vector<double> block;
  block.reserve(64);
  tremmox::platform::PeriodicTimer timer;
  timer.Start(kPeriod, [&] {
    const auto woke = Clock::now();
    std::lock_guard lock(m);
    block.push_back(Us(woke - tremmox::platform::PeriodicTimer::CurrentDeadline()));
  });
  std::this_thread::sleep_for(kBlock);
  timer.Kill();
  lateness.insert(lateness.end(), block.begin(), block.end());
}

void BM_TimerLatenessAgainstBareLoop(benchmark::State& state) {
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      BareBlock(bare);
      TimerBlock(ours);
    }
  }
  const double ours50 = Percentile(ours, 0.50), ours99 = Percentile(ours, 0.99);
  const double bare50 = Percentile(bare, 0.50), bare99 = Percentile(bare, 0.99);
  state.counters["ours_p50_us"] = ours50;
  state.counters["ours_p99_us"] = ours99;
  state.counters["bare_p50_us"] = bare50;
  state.counters["bare_p99_us"] = bare99;
  state.counters["p50_ratio"] = bare50 > 0 ? ours50 / bare50 : 0;
  state.counters["p99_ratio"] = bare99 > 0 ? ours99 / bare99 : 0;
  state.counters["ours_samples"] = static_cast<double>(ours.size());
  state.counters["bare_samples"] = static_cast<double>(bare.size());
}
BENCHMARK(BM_TimerLatenessAgainstBareLoop)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
