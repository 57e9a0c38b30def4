// How long an output report takes from the client's write call to the
// simulator's record of it (the record's arrival time minus the moment the
// write started, both on CLOCK_MONOTONIC), as p50 and p99 over many frames;
// and, as the baseline in the same run, a bare request/answer round trip of
// a message of the same size over a Unix socketpair to an echo process.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "device/frame_cipher.h"
#include "seatsim/tests/sim_process.h"

namespace ts = tremmox::seatsim;

namespace {

void ReportPercentiles(benchmark::State& state, std::vector<int64_t> ns, const char* prefix) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) { return static_cast<double>(ns[static_cast<size_t>(q * (ns.size() - 1))]) / 1000.0; };
  state.counters[std::string(prefix) + "p50_us"] = at(0.50);
  state.counters[std::string(prefix) + "p99_us"] = at(0.99);
  state.counters[std::string(prefix) + "max_us"] = at(1.0);
}

void BM_WriteToRecord(benchmark::State& state) {
  ts::testing::SimProcess sim;
  if (!sim.Start({"--quiet", "--seat", "frames=1000000"})) {
    state.SkipWithError("simulator did not start");
    return;
  }
  auto seat = sim.OpenSeat("seat0");
  auto control = sim.Control();
  if (!seat || !control) {
    state.SkipWithError("cannot open the seat");
    return;
  }
  std::vector<int64_t> started;
  std::vector<int64_t> call;
  started.reserve(200000);
  call.reserve(200000);
  uint8_t n = 0;
  for (auto _ : state) {
    const tremmox::device::Frame wire = tremmox::device::EncipherFrame({0, n, n, n, n, n, n, 1, 2});
    ++n;
    uint32_t taken = 0;
    const int64_t t0 = ts::testing::NowNs();
    if (seat->Write(wire, &taken) != 0 || taken != 9) {
      state.SkipWithError("write failed");
      return;
    }
    call.push_back(ts::testing::NowNs() - t0);
    started.push_back(t0);
  }
  std::vector<ts::FrameRecord> frames;
  if (control->AllFrames("seat0", 0, &frames) != 0 || frames.size() != started.size()) {
    state.SkipWithError("frames missing from the record");
    return;
  }
  std::vector<int64_t> to_record;
  for (size_t i = 0; i < frames.size(); ++i) {
    to_record.push_back(static_cast<int64_t>(frames[i].time_ns) - started[i]);
  }
  ReportPercentiles(state, to_record, "record_");
  ReportPercentiles(state, call, "call_");
}
BENCHMARK(BM_WriteToRecord)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_SocketpairRoundTrip(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  // The echo runs in a process of its own, as the simulator does.
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    uint8_t buf[64];
    for (;;) {
      const ssize_t n = read(fds[1], buf, sizeof(buf));
      if (n <= 0 || write(fds[1], buf, static_cast<size_t>(n)) != n) _exit(0);
    }
  }
  close(fds[1]);
  std::vector<int64_t> rtt;
  rtt.reserve(200000);
  uint8_t message[21] = {};  // the size of a write request with its report
  uint8_t answer[21];
  for (auto _ : state) {
    const int64_t t0 = ts::testing::NowNs();
    if (write(fds[0], message, sizeof(message)) != sizeof(message)) break;
    size_t got = 0;
    while (got < sizeof(answer)) {
      const ssize_t n = read(fds[0], answer + got, sizeof(answer) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    rtt.push_back(ts::testing::NowNs() - t0);
  }
  close(fds[0]);
  waitpid(child, nullptr, 0);
  ReportPercentiles(state, rtt, "rtt_");
}
BENCHMARK(BM_SocketpairRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
