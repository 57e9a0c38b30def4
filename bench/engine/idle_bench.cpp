// What a process that holds the seat open and plays nothing costs, against a
// process that holds no engine at all, in the same run: each case is a child
// process of its own, all running at once for the same interval, measured by
// getrusage (CPU time of all its threads, and its context switches, one per
// wake-up of a sleeping thread).
//
// Cases: no engine; an idle engine whose timer never rests (every 14 ms
// tick, as before the rest); an idle engine alone on its seat; two idle
// engines sharing one seat through a segment (two processes). Each engine
// runs on the real periodic timer with the test double's seat, plays a 30 ms
// burst first (so that its seat got frames and zeros) and is then left idle.
//
//   engine_idle_bench [seconds]   (default 10)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/testing/fake_hid.h"
#include "engine/vibro_engine.h"
#include "platform/seatshare/seat_share.h"

namespace tremmox::engine {
namespace {

using namespace std::chrono_literals;

// The real timers, but a tick's request to rest is dropped: the timer calls
// every period, as it did before engines rested.
class NeverResting final : public TimerService {
 public:
  uint32_t Start(uint32_t periodMs, Callback callback) override {
    return real_.Start(periodMs, std::move(callback));
  }
  void Kill(uint32_t id) override { real_.Kill(id); }

 private:
  SystemTimerService real_;
};

enum class Case { kNoEngine, kNeverResting, kAlone, kShared };

struct Usage {
  double cpuSeconds = 0;
  long wakeUps = 0;
};

Usage Now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {sec(u.ru_utime) + sec(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
}

// The child's side: sets up its case, waits until `start`, measures until
// `start + seconds`, and writes the two figures to `out`.
void RunChild(Case c, const std::string& folder, std::chrono::steady_clock::time_point start,
              int seconds, int out) {
  device::testing::FakeHid fake;
  fake.Plug(device::testing::FakeSeat{});
  std::unique_ptr<VibroEngine> engine;
  if (c != Case::kNoEngine) {
    EngineServices services;
    services.clock = std::make_unique<SystemEngineClock>();
    if (c == Case::kNeverResting) {
      services.timers = std::make_unique<NeverResting>();
    } else {
      services.timers = std::make_unique<SystemTimerService>();
    }
    services.hid = device::HidApi(fake.Table());
    services.processId = static_cast<uint32_t>(getpid());
    if (c == Case::kShared) services.sharing = SeatSharing{folder, &platform::MonotonicMs};
    engine = std::make_unique<VibroEngine>(std::move(services));
    const uint32_t id = engine->CreateEffect(2);
    const uint32_t times[] = {0, 30};
    const uint8_t amps[] = {200, 200};
    engine->SetVibration(id, 0x3F00, 0, times, amps, 2);
    engine->StartEffect(id, 1);
    engine->Open();
  }
  std::this_thread::sleep_until(start);
  const Usage before = Now();
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
  const Usage after = Now();
  const Usage spent{after.cpuSeconds - before.cpuSeconds, after.wakeUps - before.wakeUps};
  if (write(out, &spent, sizeof spent) != static_cast<ssize_t>(sizeof spent)) _exit(2);
  if (engine) engine->Close(2);
  _exit(0);
}

int Main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: engine_idle_bench [seconds]\n");
    return 2;
  }
  char tmpl[] = "/tmp/idle-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string folder = tmpl;

  struct Child {
    const char* name;
    Case c;
    pid_t pid = -1;
    int pipe = -1;
  };
  std::vector<Child> children = {
      {"no engine (baseline)", Case::kNoEngine},
      {"idle engine, timer never rests (before)", Case::kNeverResting},
      {"idle engine, alone on its seat", Case::kAlone},
      {"idle engine, seat shared, process 1 of 2", Case::kShared},
      {"idle engine, seat shared, process 2 of 2", Case::kShared},
  };
  // Every child sets up first (the burst plays and ends), then all measure
  // over the same interval.
  const auto start = std::chrono::steady_clock::now() + 1s;
  for (Child& child : children) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(fds[0]);
      RunChild(child.c, folder, start, seconds, fds[1]);
    }
    close(fds[1]);
    child.pid = pid;
    child.pipe = fds[0];
  }
  std::printf("%-44s %12s %14s\n", "process", "% of a core", "wake-ups / s");
  int status = 0;
  for (Child& child : children) {
    Usage spent;
    const bool got = read(child.pipe, &spent, sizeof spent) == static_cast<ssize_t>(sizeof spent);
    close(child.pipe);
    int childStatus = 0;
    waitpid(child.pid, &childStatus, 0);
    if (!got) {
      std::printf("%-44s %12s\n", child.name, "failed");
      status = 1;
      continue;
    }
    std::printf("%-44s %12.4f %14.1f\n", child.name, 100.0 * spent.cpuSeconds / seconds,
                static_cast<double>(spent.wakeUps) / seconds);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}

}  // namespace
}  // namespace tremmox::engine

int main(int argc, char** argv) { return tremmox::engine::Main(argc, argv); }
