// How long a frame takes from the library's write to the simulator's record
// of it, end to end through the real HID services module: SeatConnection
// enciphers currentFrame and writes it through the HidApi table bound from
// libtremmox-hid.so, which reaches a virtual seat of a tremmox-seatsim
// process on a temporary socket. The record's arrival time (CLOCK_MONOTONIC)
// minus the moment WriteFrame was called gives one sample; p50 and p99 are
// taken over every frame of the run.
//
// The baseline is the bare client-library write of an already enciphered
// report to a second seat of the same simulator, measured the same way.
// Each iteration makes one write of each kind, in alternating order, so
// that both see the same machine load; the benchmark's time column is
// therefore the cost of the pair. The ratio counters are library / bare.
//
// TREMMOX_HID_MODULE picks the module; when unset, the one built with this
// benchmark is used.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/latency_percentiles.h"
#include "device/frame_cipher.h"
#include "device/hid_api.h"
#include "device/seat_connection.h"
#include "seatsim/tests/sim_process.h"

namespace td = tremmox::device;
namespace ts = tremmox::seatsim;

namespace {

constexpr const char* kLibrarySeat = "lib";
constexpr const char* kBareSeat = "bare";

using tremmox::bench::Percentiles;
using tremmox::bench::Summarise;

// Arrival time minus start time of each frame, after checking that the seat
// recorded exactly the frames sent, in order (zone 1 carries a counter).
bool ToRecord(ts::ControlClient& control, const char* seat, const std::vector<int64_t>& started,
              const std::vector<uint8_t>& zone1, std::vector<int64_t>* out) {
  std::vector<ts::FrameRecord> frames;
  if (control.AllFrames(seat, 0, &frames) != 0 || frames.size() != started.size()) return false;
  out->clear();
  out->reserve(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].deciphered || frames[i].Zone(1) != zone1[i]) return false;
    out->push_back(static_cast<int64_t>(frames[i].time_ns) - started[i]);
  }
  return true;
}

void BM_WriteFrameToRecord(benchmark::State& state) {
  ts::testing::SimProcess sim;
  // Only the library's seat has a supported vendor/product pair, so the
  // module's search can find nothing else among the virtual seats.
  if (!sim.Start({"--quiet", "--seat", std::string("name=") + kLibrarySeat + ",frames=1000000",
                  "--seat",
                  std::string("name=") + kBareSeat + ",vendor=0x1234,product=0x0001,frames=1000000"})) {
    state.SkipWithError("simulator did not start");
    return;
  }
  setenv("TREMMOX_SEATSIM_SOCKET", sim.socket().c_str(), 1);
  setenv("TREMMOX_HID_MODULE", TREMMOX_HID_MODULE_FILE, 0);

  td::HidApi hid = td::HidApi::Bind();
  if (!hid.usable()) {
    state.SkipWithError("HID services module not bound");
    return;
  }
  td::SeatConnection seat(hid, {});
  seat.Adopt(seat.Find());
  const std::string expected_prefix = "seatsim:" + sim.socket() + "#";
  if (seat.deviceHandle() == TMHID_INVALID_HANDLE ||
      std::string(seat.devicePath()).rfind(expected_prefix, 0) != 0) {
    state.SkipWithError("the module did not find the simulator's seat");
    return;
  }
  auto bare = sim.OpenSeat(kBareSeat);
  auto control = sim.Control();
  if (!bare || !control) {
    state.SkipWithError("cannot open the baseline seat");
    return;
  }

  std::vector<int64_t> lib_started, bare_started, lib_call, bare_call;
  std::vector<uint8_t> lib_zone1, bare_zone1;
  for (auto* v : {&lib_started, &bare_started, &lib_call, &bare_call}) v->reserve(200000);
  lib_zone1.reserve(200000);
  bare_zone1.reserve(200000);

  uint8_t n = 0;
  bool library_first = true;
  for (auto _ : state) {
    ++n;
    const auto write_library = [&] {
      seat.currentFrame() = {0, n, n, n, n, n, n, 1, 2};
      const int64_t t0 = ts::testing::NowNs();
      const bool ok = seat.WriteFrame();
      lib_call.push_back(ts::testing::NowNs() - t0);
      lib_started.push_back(t0);
      lib_zone1.push_back(n);
      return ok;
    };
    const auto write_bare = [&] {
      const td::Frame wire = td::EncipherFrame({0, n, n, n, n, n, n, 1, 2});
      uint32_t taken = 0;
      const int64_t t0 = ts::testing::NowNs();
      const bool ok = bare->Write(wire, &taken) == 0 && taken == td::kFrameBytes;
      bare_call.push_back(ts::testing::NowNs() - t0);
      bare_started.push_back(t0);
      bare_zone1.push_back(n);
      return ok;
    };
    const bool ok = library_first ? (write_library() && write_bare())
                                  : (write_bare() && write_library());
    library_first = !library_first;
    if (!ok) {
      state.SkipWithError("a write failed");
      return;
    }
  }

  std::vector<int64_t> lib_ns, bare_ns;
  if (!ToRecord(*control, kLibrarySeat, lib_started, lib_zone1, &lib_ns) ||
      !ToRecord(*control, kBareSeat, bare_started, bare_zone1, &bare_ns)) {
    state.SkipWithError("the records do not match the frames sent");
    return;
  }
  const Percentiles lib = Summarise(lib_ns);
  const Percentiles base = Summarise(bare_ns);
  const Percentiles lib_c = Summarise(lib_call);
  const Percentiles base_c = Summarise(bare_call);
  state.counters["lib_p50_us"] = lib.p50_us;
  state.counters["lib_p99_us"] = lib.p99_us;
  state.counters["lib_max_us"] = lib.max_us;
  state.counters["bare_p50_us"] = base.p50_us;
  state.counters["bare_p99_us"] = base.p99_us;
  state.counters["bare_max_us"] = base.max_us;
  state.counters["lib_call_p50_us"] = lib_c.p50_us;
  state.counters["bare_call_p50_us"] = base_c.p50_us;
  const double r50 = base.p50_us > 0 ? lib.p50_us / base.p50_us : 0;
  const double r99 = base.p99_us > 0 ? lib.p99_us / base.p99_us : 0;
  state.counters["ratio_p50"] = r50;
  state.counters["ratio_p99"] = r99;
  std::printf(
      "write -> record over %zu frames each: library p50 %.1f us, p99 %.1f us; "
      "bare client p50 %.1f us, p99 %.1f us; ratio p50 %.2f, p99 %.2f\n",
      lib_ns.size(), lib.p50_us, lib.p99_us, base.p50_us, base.p99_us, r50, r99);
}
BENCHMARK(BM_WriteFrameToRecord)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
