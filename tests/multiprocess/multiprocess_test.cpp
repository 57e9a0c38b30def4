// Several host processes on one seat, as the seat records them: real
// seat_player processes (each loads libtmApi.so through the activation
// call) against a real simulator. The frames carry the largest level of
// each zone over all processes, one stream written by one process; a
// killed or stopped process stops counting and the others play on; another
// seat has its own writer; another user's process is not mixed in.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "seatsim/tests/sim_process.h"
#include "tremmox/tremmox.h"

namespace {

using tremmox::seatsim::FrameRecord;
using tremmox::seatsim::testing::NowNs;
using tremmox::seatsim::testing::SimProcess;
using namespace std::chrono_literals;
using Zones = std::array<uint8_t, 6>;
namespace fs = std::filesystem;

constexpr int64_t kMs = 1000000;
constexpr uid_t kOtherUid = 65534;  // nobody

Zones ZonesOf(const FrameRecord& f) {
  return {f.Zone(1), f.Zone(2), f.Zone(3), f.Zone(4), f.Zone(5), f.Zone(6)};
}

// One seat_player process; its standard input is kept open until Stop.
class Player {
 public:
  Player(const std::vector<std::string>& args, const std::string& socket, bool otherUser) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      setenv("TREMMOX_SEATSIM_SOCKET", socket.c_str(), 1);
      std::vector<std::string> all;
      if (otherUser) {
        for (const char* a : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                              "--clear-groups", "--"}) {
          all.push_back(a);
        }
      }
      all.push_back(SEAT_PLAYER);
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Player() {
    Stop();
    if (stdout_ >= 0) close(stdout_);
  }

  // True once the player printed "playing" (it has started its effect).
  bool WaitPlaying(int timeoutMs = 5000) {
    std::string line;
    const int64_t until = NowNs() + timeoutMs * kMs;
    while (NowNs() < until) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(stdout_, &c, 1) != 1) return false;
      if (c == '\n') return line.rfind("playing", 0) == 0;
      line += c;
    }
    return false;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Context switches of all its threads so far: each wake-up of a sleeping
  // thread is one.
  long ContextSwitches() const {
    long sum = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          sum += std::stol(line.substr(line.find(':') + 1));
        }
      }
    }
    return sum;
  }
  // Closes its input (it releases its object and exits) and reaps it.
  int Stop() {
    if (stdin_ >= 0) {
      close(stdin_);
      stdin_ = -1;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

class SeatProcesses : public ::testing::Test {
 protected:
  // The library is registered once for the program, in a store every user
  // may read (the registry store keeps the folder it first used).
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/seatshare-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    registryDir_ = tmpl;
    setenv("TREMMOX_REGISTRY_DIR", registryDir_.c_str(), 1);
    setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);
    setenv("TREMMOX_SEATSIM_SOCKET", (registryDir_ + "/no.sock").c_str(), 1);
    library_ = dlopen(TMAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(library_, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
    ASSERT_EQ(std::system(("chmod -R a+rX '" + registryDir_ + "'").c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(registryDir_, ignored);
  }

  void SetUp() override {
    char tmpl[] = "/tmp/seatshare-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    shareDir_ = tmpl;
    ASSERT_EQ(chmod(tmpl, 01777), 0);  // one folder for every user, as /dev/shm
    setenv("TREMMOX_SEATSHARE_DIR", shareDir_.c_str(), 1);
  }
  void TearDown() override {
    players_.clear();
    std::error_code ignored;
    fs::remove_all(shareDir_, ignored);
  }

  // Starts a simulator with one seat named "seat".
  SimProcess& StartSimulator(const std::string& serial = "00042") {
    sims_.push_back(std::make_unique<SimProcess>());
    SimProcess& sim = *sims_.back();
    EXPECT_TRUE(sim.Start({"--seat", "name=seat,string5=TMX-,string6=" + serial}));
    return sim;
  }

  Player& Play(SimProcess& sim, std::vector<std::string> args, bool otherUser = false) {
    players_.push_back(std::make_unique<Player>(args, sim.socket(), otherUser));
    EXPECT_TRUE(players_.back()->WaitPlaying());
    return *players_.back();
  }
  Player& Constant(SimProcess& sim, uint32_t zones, int level, bool otherUser = false) {
    return Play(sim, {"--zones", std::to_string(zones), "--level", std::to_string(level)},
                otherUser);
  }
  Player& Saw(SimProcess& sim, uint32_t zones, bool otherUser = false) {
    return Play(sim, {"--zones", std::to_string(zones), "--saw"}, otherUser);
  }

  static std::vector<FrameRecord> Frames(SimProcess& sim, int64_t fromNs = 0) {
    std::vector<FrameRecord> frames;
    EXPECT_EQ(sim.Control()->AllFrames("seat", 0, &frames), 0);
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [&](const FrameRecord& f) {
                                  return static_cast<int64_t>(f.time_ns) < fromNs;
                                }),
                 frames.end());
    return frames;
  }

  // The longest time between two frames in the list, in ms.
  static double LongestGapMs(const std::vector<FrameRecord>& frames) {
    int64_t gap = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
      gap = std::max<int64_t>(gap, frames[i].time_ns - frames[i - 1].time_ns);
    }
    return static_cast<double>(gap) / kMs;
  }

  static inline std::string registryDir_;
  static inline void* library_ = nullptr;
  std::string shareDir_;
  std::vector<std::unique_ptr<SimProcess>> sims_;
  std::vector<std::unique_ptr<Player>> players_;
};

struct MixCase {
  const char* name;
  std::vector<std::pair<uint32_t, int>> players;  // zones, level
  Zones expected;
};

TEST_F(SeatProcesses, TheSeatGetsTheLargestLevelOfEachZoneOverAllProcesses) {
  const std::vector<MixCase> cases = {
      {"two on disjoint zones", {{0x200, 100}, {0x400, 50}}, {100, 0, 50, 0, 0, 0}},
      {"two on overlapping zones", {{0x200 | 0x002, 100}, {0x002 | 0x004, 180}},
       {100, 180, 0, 180, 0, 0}},
      {"eight, overlapping",
       {{0x0E0E, 10}, {0x200, 40}, {0x002, 60}, {0x400, 80}, {0x004, 100}, {0x800, 120},
        {0x008, 140}, {0x200 | 0x008, 160}},
       {160, 60, 80, 100, 120, 160}},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    sims_.clear();
    SimProcess& sim = StartSimulator();
    // Each starts while the ones before it play.
    for (const auto& [zones, level] : c.players) Constant(sim, zones, level);
    const int64_t allPlaying = NowNs();
    std::this_thread::sleep_for(300ms);

    // Once the full mix reached the seat, every later frame is the mix: a
    // process writing its own frame beside the writer would show here.
    const std::vector<FrameRecord> frames = Frames(sim, allPlaying - 20 * kMs);
    const auto mixed = std::find_if(frames.begin(), frames.end(), [&](const FrameRecord& f) {
      return ZonesOf(f) == c.expected;
    });
    ASSERT_NE(mixed, frames.end());
    EXPECT_LT(static_cast<int64_t>(mixed->time_ns), allPlaying + 60 * kMs);
    for (auto f = mixed; f != frames.end(); ++f) {
      EXPECT_EQ(ZonesOf(*f), c.expected) << "seq " << f->seq;
    }
    EXPECT_LE(frames.end() - mixed, 2) << "a steady mix is sent once, then once more";

    for (auto& p : players_) p->Stop();
    players_.clear();
    const std::vector<FrameRecord> after = Frames(sim);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(ZonesOf(after.back()), Zones{}) << "the last one out silenced the seat";
  }
}

TEST_F(SeatProcesses, OneFrameATickReachesTheSeatWhateverTheNumberOfProcesses) {
  SimProcess& sim = StartSimulator();
  Saw(sim, 0x200);  // a new level every tick: every tick sends a frame
  Saw(sim, 0x400);
  Constant(sim, 0x008, 33);
  std::this_thread::sleep_for(100ms);
  const int64_t from = NowNs();
  std::this_thread::sleep_for(1000ms);
  const std::vector<FrameRecord> frames = Frames(sim, from);
  // About 71 frames in a second; interleaved streams would give twice that,
  // many of them a couple of milliseconds apart.
  EXPECT_GE(frames.size(), 55u);
  EXPECT_LE(frames.size(), 80u);
  int close = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].time_ns - frames[i - 1].time_ns < 5 * kMs) ++close;
  }
  EXPECT_LE(close, 3) << "frames less than 5 ms apart";
  for (const FrameRecord& f : frames) EXPECT_EQ(f.Zone(6), 33) << "seq " << f.seq;
}

struct LossCase {
  const char* name;
  int signal;
  bool victimWrites;  // the victim started first, so it is the writer
  double countsOutMs;  // bound after which the victim's level is gone
};

TEST_F(SeatProcesses, AKilledOrStoppedProcessStopsCountingAndTheOthersPlayOn) {
  // Bounds: 50 ms (killed) and 100 ms (stopped), with 30 ms of margin for a
  // loaded machine; gaps in the others' playback: 2 ticks, with 20 ms of
  // margin, and only 6 ms after a stopped writer, so that a takeover that
  // waited for the writer's heartbeat to go stale (32 ms, which gave gaps of
  // 35 to 42 ms) would show.
  const std::vector<LossCase> cases = {
      {"killed writer", SIGKILL, true, 50},
      {"killed publisher", SIGKILL, false, 50},
      {"stopped writer", SIGSTOP, true, 100},
      {"stopped publisher", SIGSTOP, false, 100},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    sims_.clear();
    SimProcess& sim = StartSimulator();
    Player* victim;
    if (c.victimWrites) {
      victim = &Constant(sim, 0x200, 100);
      Saw(sim, 0x400);
    } else {
      Saw(sim, 0x400);
      victim = &Constant(sim, 0x200, 100);
    }
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(Frames(sim).back().Zone(1), 100);

    const int64_t lost = NowNs();
    victim->Signal(c.signal);
    std::this_thread::sleep_for(400ms);
    const std::vector<FrameRecord> frames = Frames(sim, lost - 30 * kMs);
    const auto gone = std::find_if(frames.begin(), frames.end(), [&](const FrameRecord& f) {
      return static_cast<int64_t>(f.time_ns) > lost && f.Zone(1) == 0;
    });
    ASSERT_NE(gone, frames.end());
    const double goneMs = static_cast<double>(static_cast<int64_t>(gone->time_ns) - lost) / kMs;
    EXPECT_LT(goneMs, c.countsOutMs + 30) << goneMs << " ms";
    for (auto f = gone; f != frames.end(); ++f) EXPECT_EQ(f->Zone(1), 0) << "seq " << f->seq;
    const double gapMs = LongestGapMs(frames);
    const double gapBound = c.signal == SIGSTOP && c.victimWrites ? 28 + 6 : 28 + 20;
    EXPECT_LT(gapMs, gapBound) << "the saw tooth paused " << gapMs << " ms";
    std::printf("[ measure  ] %s: level gone after %.1f ms, longest gap %.1f ms\n", c.name,
                goneMs, gapMs);

    if (c.signal == SIGSTOP) {
      // Continued, it publishes again and is mixed in; it writes no stream
      // of its own beside the writer's.
      victim->Signal(SIGCONT);
      const int64_t back = NowNs();
      std::this_thread::sleep_for(300ms);
      const std::vector<FrameRecord> later = Frames(sim, back + 60 * kMs);
      ASSERT_FALSE(later.empty());
      for (const FrameRecord& f : later) EXPECT_EQ(f.Zone(1), 100) << "seq " << f.seq;
    }
    players_.clear();
  }
}

TEST_F(SeatProcesses, TwoSeatsHaveAWriterEach) {
  SimProcess& first = StartSimulator("00001");
  SimProcess& second = StartSimulator("00002");
  Constant(first, 0x200, 100);
  Constant(second, 0x800, 70);
  Constant(first, 0x400, 50);
  Constant(second, 0x200, 20);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ZonesOf(Frames(first).back()), (Zones{100, 0, 50, 0, 0, 0}));
  EXPECT_EQ(ZonesOf(Frames(second).back()), (Zones{20, 0, 0, 0, 70, 0}));
  std::vector<std::string> segments;
  for (const auto& entry : fs::directory_iterator(shareDir_)) segments.push_back(entry.path());
  EXPECT_EQ(segments.size(), 2u);
}

TEST_F(SeatProcesses, AnotherUsersProcessIsNotMixedInAndCannotOpenTheSegment) {
  SimProcess& sim = StartSimulator();
  // The other user must reach the simulator.
  ASSERT_EQ(chmod(sim.dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(sim.socket().c_str(), 0666), 0);

  Constant(sim, 0x200, 100);
  Saw(sim, 0x400, /*otherUser=*/true);
  const int64_t both = NowNs();
  std::this_thread::sleep_for(400ms);

  // The other user's process writes its own frames: its saw tooth arrives
  // without this user's zone 1, which a mix would carry.
  const std::vector<FrameRecord> frames = Frames(sim, both);
  const auto own = std::count_if(frames.begin(), frames.end(), [](const FrameRecord& f) {
    return f.Zone(1) == 0 && f.Zone(3) != 0;
  });
  EXPECT_GE(own, 10);

  // Two segments, one per user; this user's is closed to the other.
  std::string mine, theirs;
  for (const auto& entry : fs::directory_iterator(shareDir_)) {
    const std::string name = entry.path().filename();
    if (name.find("-" + std::to_string(getuid()) + "-") != std::string::npos) mine = entry.path();
    if (name.find("-" + std::to_string(kOtherUid) + "-") != std::string::npos) theirs = entry.path();
  }
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(theirs.empty());
  struct stat st {};
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUid);
  const std::string probe = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- "
                            "/bin/sh -c 'exec 3<>\"$0\"' '" + mine + "' 2>/dev/null";
  EXPECT_NE(std::system(probe.c_str()), 0) << "the other user opened " << mine;
  players_.clear();
}

// The seat is unplugged and plugged again under a new device path. The
// processes find it again through their own writes: the writer first, each
// other one once it takes over the old plug's segment and its write fails,
// and they meet again in the new plug's segment. Whichever process wrote
// before, the seat then gets the mix of both as one stream again.
TEST_F(SeatProcesses, AfterAReplugTheMixGoesOnWhicheverProcessWrote) {
  for (const bool sawWrites : {false, true}) {
    SCOPED_TRACE(sawWrites ? "the saw tooth's process wrote" : "the constant's process wrote");
    players_.clear();
    sims_.clear();
    SimProcess& sim = StartSimulator();
    if (sawWrites) {
      Saw(sim, 0x400);
      Constant(sim, 0x200, 100);
    } else {
      Constant(sim, 0x200, 100);
      Saw(sim, 0x400);
    }
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(Frames(sim).back().Zone(1), 100);

    auto control = sim.Control();
    ASSERT_EQ(control->Unplug("seat"), 0);
    std::this_thread::sleep_for(300ms);
    const int64_t plugged = NowNs();
    ASSERT_EQ(control->Plug("seat"), 0);
    std::this_thread::sleep_for(2500ms);

    // Both levels are back: zone 1 at 100 and the saw tooth (at least 1,
    // its hold) on zone 3. While the seat was away a process searches at
    // most every ~0.9 s.
    const std::vector<FrameRecord> after = Frames(sim, plugged);
    const auto mixed = std::find_if(after.begin(), after.end(), [](const FrameRecord& f) {
      return f.Zone(1) == 100 && f.Zone(3) != 0;
    });
    ASSERT_NE(mixed, after.end()) << after.size() << " frames after the plug, none with both";
    const double backMs = static_cast<double>(static_cast<int64_t>(mixed->time_ns) - plugged) / kMs;
    EXPECT_LT(backMs, 1500) << backMs << " ms";
    std::printf("[ measure  ] %s: the mix was back %.1f ms after the plug\n",
                sawWrites ? "saw tooth wrote" : "constant wrote", backMs);

    // The last 800 ms: one stream (a frame a tick, about 57), every frame
    // the mix.
    const std::vector<FrameRecord> tail = Frames(sim, NowNs() - 800 * kMs);
    EXPECT_GE(tail.size(), 40u);
    EXPECT_LE(tail.size(), 66u);
    for (const FrameRecord& f : tail) {
      EXPECT_EQ(f.Zone(1), 100) << "seq " << f.seq;
      EXPECT_NE(f.Zone(3), 0) << "seq " << f.seq;
    }
  }
  players_.clear();
}

// Processes that hold the seat open and play nothing rest: they wake a few
// times a second, not at every tick. A process that then starts playing is
// on the seat at once, and its release leaves the seat silent.
TEST_F(SeatProcesses, IdleProcessesRestAndAProcessStartingAfterThemPlaysAtOnce) {
  SimProcess& sim = StartSimulator();
  Player& a = Play(sim, {"--zones", "512", "--level", "90", "--stop-ms", "50"});
  Player& b = Play(sim, {"--zones", "1024", "--level", "60", "--stop-ms", "50"});
  std::this_thread::sleep_for(300ms);  // both stopped, the zeros sent
  const std::vector<FrameRecord> before = Frames(sim);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(ZonesOf(before.back()), Zones{});

  const long aFrom = a.ContextSwitches();
  const long bFrom = b.ContextSwitches();
  std::this_thread::sleep_for(1000ms);
  // 71 ticks fall into a second; a resting process wakes about 4 times.
  EXPECT_LE(a.ContextSwitches() - aFrom, 20);
  EXPECT_LE(b.ContextSwitches() - bFrom, 20);
  EXPECT_EQ(Frames(sim).size(), before.size()) << "idle processes send nothing";

  const int64_t started = NowNs();
  Player& c = Constant(sim, 0x002, 150);
  const int64_t cPlaying = NowNs();  // c has started its effect
  std::this_thread::sleep_for(200ms);
  const std::vector<FrameRecord> playing = Frames(sim, started);
  ASSERT_FALSE(playing.empty());
  EXPECT_EQ(ZonesOf(playing.front()), (Zones{0, 150, 0, 0, 0, 0}));
  EXPECT_LT(static_cast<int64_t>(playing.front().time_ns), cPlaying + 60 * kMs)
      << "a resting writer held the start back";
  EXPECT_EQ(ZonesOf(playing.back()), (Zones{0, 150, 0, 0, 0, 0}));
  // Its release silences the seat itself: the resting processes do not
  // count, so it is the last one out.
  c.Stop();
  const std::vector<FrameRecord> after = Frames(sim);
  EXPECT_EQ(ZonesOf(after.back()), Zones{}) << "its release silenced the seat";
}

}  // namespace
