// What the control panel costs while nobody uses it, measured against a bare
// Qt window (bare_qt_window) in the same run, each under one private Xvfb:
//
// - startup_ms: from the fork of the program to the map of its top-level
//   window (the X server's MapNotify);
// - awake_cpu_pct: the time its threads spent on a CPU from 3 s after the
//   map (the seat read, the first paint are done) to 8 s, while the panel's
//   banner still plays its loops after the window showed;
// - cpu_pct: the same from 9 s to 17 s, when nothing moves any more: the
//   idle window;
// both in percent of one core. Threads that ended meanwhile are not counted.
//
// Each is measured with the window holding the keyboard focus (the active
// window, where the banner plays) and with the focus on the root window
// (inactive). The panel runs once with no seat and once with a simulated
// seat plugged and read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "seatsim/tests/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kAwake = std::chrono::seconds(5);
constexpr auto kToRest = std::chrono::seconds(1);
constexpr auto kRest = std::chrono::seconds(8);

// One private X server for the whole run (-displayfd picks a free display).
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::atoi(buffer));
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The simulator, the registry with tmApi registered, and the environment the
// panel reads.
class Setting {
 public:
  Setting() {
    xvfb_ = std::make_unique<Xvfb>();
    if (xvfb_->display().empty()) return;
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("TREMMOX_REGISTRY_DIR", (sim_.dir() + "/registry").c_str(), 1);
    setenv("TREMMOX_SEATSIM_SOCKET", sim_.socket().c_str(), 1);
    setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);
    setenv("XDG_RUNTIME_DIR", sim_.dir().c_str(), 1);
    if (!sim_.Start({"--quiet", "--unplugged", "--seat", "name=seat0,version=0x0223,feature-length=9"}))
      return;
    const std::string reg = std::string(TMREGSVR_PROGRAM) + " " + TMAPI_LIBRARY + " >/dev/null";
    ready_ = std::system(reg.c_str()) == 0;
  }
  bool ready() const { return ready_; }
  // Plugs or unplugs the seat; one already in that state is left alone.
  bool SetPlugged(bool plugged) {
    auto control = sim_.Control();
    if (!control) return false;
    tremmox::seatsim::SeatState state;
    if (control->GetSeatState("seat0", &state) != 0) return false;
    if (state.info.plugged == plugged) return true;
    return (plugged ? control->Plug("seat0") : control->Unplug("seat0")) == 0;
  }

 private:
  std::unique_ptr<Xvfb> xvfb_;
  tremmox::seatsim::testing::SimProcess sim_;
  bool ready_ = false;
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

// Time on a CPU of every thread of `pid` so far, in seconds, from the
// scheduler's nanosecond counts (/proc/PID/task/TID/schedstat, first field).
double CpuSeconds(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  unsigned long long ns = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long on_cpu = 0;
    if (stat >> on_cpu) ns += on_cpu;
  }
  return static_cast<double>(ns) / 1e9;
}

struct Rest {
  double startup_ms = -1;
  double awake_cpu_pct = -1;
  double cpu_pct = -1;
};

// CPU share of `pid` over the next `span`, in percent of one core.
double CpuShare(pid_t pid, Clock::duration span) {
  const double before = CpuSeconds(pid);
  const auto from = Clock::now();
  std::this_thread::sleep_for(span);
  const double used = CpuSeconds(pid) - before;
  return 100.0 * used / std::chrono::duration<double>(Clock::now() - from).count();
}

// Starts `program`, waits for its window's map, gives it (or takes from it)
// the keyboard focus, lets it settle and measures its CPU share at rest.
Rest Measure(const char* program, bool active) {
  Rest result;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "no connection to the X server\n");
    return result;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  xcb_window_t window = 0;
  while (window == 0 && Clock::now() - start < std::chrono::seconds(20)) {
    xcb_generic_event_t* event = xcb_poll_for_event(x);
    if (event == nullptr) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
      window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
    free(event);
  }
  if (window == 0) std::fprintf(stderr, "%s: no window mapped\n", program);
  if (window != 0) {
    result.startup_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, active ? window : root,
                        XCB_CURRENT_TIME);
    xcb_flush(x);
    std::this_thread::sleep_for(kSettle);
    result.awake_cpu_pct = CpuShare(pid, kAwake);
    std::this_thread::sleep_for(kToRest);
    result.cpu_pct = CpuShare(pid, kRest);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  xcb_disconnect(x);
  return result;
}

// Arguments: seat plugged (0/1), window active (0/1). The bare window is
// measured in the same way right before the panel.
void BM_IdlePanel(benchmark::State& state) {
  if (!TheSetting().ready() || !TheSetting().SetPlugged(state.range(0) != 0)) {
    state.SkipWithError("no Xvfb, simulator or registry");
    return;
  }
  for (auto _ : state) {
    const Rest bare = Measure(BARE_PROGRAM, state.range(1) != 0);
    const Rest rest = Measure(PANEL_PROGRAM, state.range(1) != 0);
    state.counters["startup_ms"] = rest.startup_ms;
    state.counters["cpu_pct"] = rest.cpu_pct;
    state.counters["awake_cpu_pct"] = rest.awake_cpu_pct;
    state.counters["bare_startup_ms"] = bare.startup_ms;
    state.counters["bare_cpu_pct"] = bare.cpu_pct;
    state.counters["startup_ratio"] = bare.startup_ms > 0 ? rest.startup_ms / bare.startup_ms : 0;
  }
}
BENCHMARK(BM_IdlePanel)->ArgNames({"seat", "active"})
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})
    ->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
