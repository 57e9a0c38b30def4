// The latency summary every latency benchmark reports: p50, p99 and the
// maximum of a set of durations in nanoseconds, in microseconds.
#ifndef TREMMOX_BENCH_COMMON_LATENCY_PERCENTILES_H
#define TREMMOX_BENCH_COMMON_LATENCY_PERCENTILES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tremmox::bench {

struct Percentiles {
  double p50_us = 0;
  double p99_us = 0;
  double max_us = 0;
};

// Nearest-rank percentiles of `ns` (taken by value: it is sorted here). All
// zero for an empty set.
inline Percentiles Summarise(std::vector<int64_t> ns) {
  Percentiles p;
  if (ns.empty()) return p;
  std::sort(ns.begin(), ns.end());
  const auto at = [&](double q) {
    return static_cast<double>(ns[static_cast<size_t>(q * static_cast<double>(ns.size() - 1))]) /
           1000.0;
  };
  p.p50_us = at(0.50);
  p.p99_us = at(0.99);
  p.max_us = at(1.0);
  return p;
}

}  // namespace tremmox::bench

#endif  // TREMMOX_BENCH_COMMON_LATENCY_PERCENTILES_H
