// tmxplay as a user runs it: a separate process, the library registered in a
// temporary registry store, a simulated seat where one is needed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "seatsim/client/seatsim_client.h"
#include "tools/tmxplay/tests/run_program.h"

extern char** environ;

namespace tremmox::tmxplay {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunOptions;
using testing::RunProgram;

fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "tmxplay-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> XmlFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Tmxplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    registry_ = dir_ / "registry";
    env_["TREMMOX_REGISTRY_DIR"] = registry_.string();
    // No simulator unless a test starts one, and no real seats' diagnostics.
    env_["TREMMOX_SEATSIM_SOCKET"] = (dir_ / "no-seatsim.sock").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Register() {
    const ProgramRun run = RunProgram({TMREGSVR_PATH, "--root", registry_.string(), TMAPI_PATH});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  }

  ProgramRun Tmx(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), TMXPLAY_PATH);
    for (const auto& [name, value] : env_) options.environment.emplace(name, value);
    return RunProgram(args, options);
  }

  fs::path dir_;
  fs::path registry_;
  std::map<std::string, std::string> env_;
};

TEST_F(Tmxplay, CheckGivesTheCodeOfEachBrokenDocument) {
  Register();
  // Texts of a few codes, as the library gives them.
  const std::map<int, std::string> texts = {
      {8, "Error reading XML end tag"},
      {51, "Incorrect root element (not 'tremmox_vibro_effect')"},
      {57, "Amplitude or time attribute not recognized"},
      {85, "Vibration point with INFINITE time should not differ in amplitude with previous "
           "vibration point"}};
  // The parser gives no position for these.
  const std::set<int> unplaced = {1, 5, 12};
  const std::vector<fs::path> files = XmlFiles(BROKEN_DIR);
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const int code = std::stoi(file.filename().string());
    const ProgramRun run = Tmx({"check", file.string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // "FILE:ROW:COLUMN: error CODE: TEXT", then the advice, indented.
    ASSERT_EQ(run.out.rfind(file.string(), 0), 0u) << run.out;
    const std::string rest = run.out.substr(file.string().size());
    const std::string position = unplaced.count(code) ? "" : ":[0-9]+:[0-9]+";
    const std::regex report(position + ": error " + std::to_string(code) + ": (.+)\n  .+\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rest, match, report)) << run.out;
    if (texts.count(code)) {
      EXPECT_EQ(match[1].str(), texts.at(code));
    }
  }
}

TEST_F(Tmxplay, CheckPassesEveryExampleAndFailsAListWithOneBadFile) {
  Register();
  std::vector<std::string> args = {"check"};
  for (const fs::path& file : XmlFiles(EXAMPLES_DIR)) args.push_back(file.string());
  ProgramRun run = Tmx(args);
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  for (size_t i = 1; i < args.size(); ++i) {
    EXPECT_NE(run.out.find(args[i] + ": OK\n"), std::string::npos) << args[i];
  }
  args.push_back((fs::path(BROKEN_DIR) / "59_point_missing.xml").string());
  run = Tmx(args);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.out.find(args[1] + ": OK\n"), std::string::npos);
  EXPECT_NE(run.out.find("59_point_missing.xml:3:3: error 59: "), std::string::npos) << run.out;
}

TEST_F(Tmxplay, CheckAndPlayExplainHowToRegisterTheLibrary) {
  const std::string example = (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string();
  for (const char* command : {"check", "play"}) {
    SCOPED_TRACE(command);
    const ProgramRun run = Tmx({command, example});
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.err.find("not registered"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tmregsvr"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(fs::canonical(TMAPI_PATH).string()), std::string::npos) << run.err;
  }
}

TEST_F(Tmxplay, EverySubcommandHasHelpAndBadArgumentsAreRefused) {
  for (const char* command : {"check", "play", "plot"}) {
    const ProgramRun run = Tmx({command, "--help"});
    EXPECT_EQ(run.exitStatus, 0) << command;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
  }
  const std::string example = (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string();
  EXPECT_EQ(Tmx({"play", example, "--repeats", "0"}).exitStatus, 2);
  EXPECT_EQ(Tmx({"play", example, "--gain", "101"}).exitStatus, 2);
  EXPECT_EQ(Tmx({"plot", example, "-o", (dir_ / "x.jpg").string()}).exitStatus, 2);
  const ProgramRun missing = Tmx({"check", (dir_ / "absent.xml").string()});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_NE(missing.err.find("absent.xml"), std::string::npos) << missing.err;
}

TEST_F(Tmxplay, PlotsOfTheExamplesMatchTheCommittedOnes) {
  for (const fs::path& file : XmlFiles(EXAMPLES_DIR)) {
    SCOPED_TRACE(file.filename().string());
    const fs::path out = dir_ / (file.stem().string() + ".svg");
    const ProgramRun run = Tmx({"plot", file.string(), "-o", out.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const fs::path committed = fs::path(EXAMPLES_DIR) / "plots" / out.filename();
    EXPECT_TRUE(ReadFile(out) == ReadFile(committed))
        << committed << " is out of date; regenerate it with tmxplay plot";
  }
}

TEST_F(Tmxplay, PngPlotsNeedTheQtBuild) {
  const fs::path out = dir_ / "heartbeat.png";
  const ProgramRun run =
      Tmx({"plot", (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string(), "-o", out.string()});
#ifdef TMXPLAY_HAS_PNG
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(out).substr(0, 8), "\x89PNG\r\n\x1a\n");
#else
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("name the output *.svg"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
#endif
}

TEST_F(Tmxplay, PlotNamesTheFileAndPlaceOfAFault) {
  const fs::path file = fs::path(BROKEN_DIR) / "57_amplitude_too_large.xml";
  const ProgramRun run = Tmx({"plot", file.string(), "-o", (dir_ / "x.svg").string()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err.rfind(file.string() + ":5:5: error 57", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.svg"));
  const ProgramRun unwritable = Tmx({"plot", (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string(), "-o",
                              (dir_ / "no" / "such" / "dir.svg").string()});
  EXPECT_EQ(unwritable.exitStatus, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

TEST_F(Tmxplay, PlayWithoutASeatRunsTheEffectToItsEnd) {
  Register();
  const ProgramRun run = Tmx({"play", (fs::path(EXAMPLES_DIR) / "impact_left.xml").string(), "--repeats",
                       "2"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("no seat found"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Done."), std::string::npos) << run.out;
  EXPECT_GE(run.seconds, 0.8);  // two cycles of 400 ms
}

// A tremmox-seatsim process with one default seat on a private socket.
class Simulator {
 public:
  explicit Simulator(const fs::path& socket) : socket_(socket.string()) {
    std::vector<std::string> args = {SEATSIM_PATH, "--socket", socket_, "--no-view", "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (seatsim::ControlClient::Connect(socket_, 1000, &control_) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  seatsim::ControlClient* control() { return control_.get(); }

  // Every frame the first seat received.
  std::vector<seatsim::FrameRecord> Frames() {
    std::vector<seatsim::SeatInfo> seats;
    std::vector<seatsim::FrameRecord> frames;
    if (control_ && control_->ListSeats(&seats) == 0 && !seats.empty()) {
      control_->AllFrames(seats[0].name, 0, &frames);
    }
    return frames;
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
  std::unique_ptr<seatsim::ControlClient> control_;
};

bool Silent(const seatsim::FrameRecord& frame) {
  for (int zone = 1; zone <= 6; ++zone) {
    if (frame.Zone(zone) != 0) return false;
  }
  return true;
}

TEST_F(Tmxplay, PlayReachesTheSeatAndCtrlCLeavesItSilent) {
  Register();
  const fs::path socket = dir_ / "seatsim.sock";
  Simulator simulator(socket);
  ASSERT_NE(simulator.control(), nullptr) << "tremmox-seatsim did not start";
  env_["TREMMOX_SEATSIM_SOCKET"] = socket.string();

  // To its end: the seat felt the effect and was left silent.
  ProgramRun run = Tmx({"play", (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string()});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("no seat found"), std::string::npos) << run.err;
  std::vector<seatsim::FrameRecord> frames = simulator.Frames();
  ASSERT_FALSE(frames.empty());
  uint8_t strongest = 0;
  for (const auto& f : frames) strongest = std::max(strongest, f.Zone(5));
  EXPECT_GE(strongest, 180) << "the heartbeat's 220 peak on zone 5";
  EXPECT_TRUE(Silent(frames.back()));
  const uint64_t seen = frames.back().seq;

  // Endless, stopped by Ctrl-C while it plays.
  RunOptions interrupt;
  interrupt.waitFor = "Playing";
  interrupt.onOutput = [](int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    kill(pid, SIGINT);
  };
  run = Tmx({"play", (fs::path(EXAMPLES_DIR) / "engine_idle.xml").string(), "--repeats",
             "INFINITE"},
            interrupt);
  EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
  EXPECT_NE(run.out.find("Stopped"), std::string::npos) << run.out;
  frames = simulator.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_GT(frames.back().seq, seen);
  bool played = false;
  for (const auto& f : frames) played = played || (f.seq > seen && f.Zone(1) >= 40);
  EXPECT_TRUE(played) << "the idle's cushion base of 45";
  EXPECT_TRUE(Silent(frames.back()));
}

}  // namespace
}  // namespace tremmox::tmxplay
