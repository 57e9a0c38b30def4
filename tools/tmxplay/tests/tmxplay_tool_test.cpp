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

#include "device/frame_cipher.h"
#include "seatsim/client/seatsim_client.h"
#include "cli/no_seat.h"
#include "tools/tmxplay/tests/run_program.h"

// The simulator is started with the test's own environment, not the fixture's variables.
extern char** environ;

namespace tremmox::tmxplay {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunOptions;
using testing::RunProgram;

// mkdtemp creates the directory and writes its name over the X's in pattern's buffer; the returned
// pointer is turned into a path before pattern goes away.
fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "tmxplay-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// Binary mode keeps the bytes as they are, for the exact comparison of plots.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// directory_iterator gives no set order, so sorting makes runs repeatable and puts the broken
// files, whose names start with their code, in code order.
std::vector<fs::path> XmlFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each test gets its own temporary directory holding the registry store, and env_ is added to
// every tmxplay run.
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
    // Registers the library under test into this test's registry store only.
    const ProgramRun run = RunProgram({TMREGSVR_PATH, "--root", registry_.string(), TMAPI_PATH});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  }

  // Options that point the registry store at an empty folder.
  RunOptions Unregistered() const {
    RunOptions options;
    // This folder is never created, so nothing is registered there.
    options.environment["TREMMOX_REGISTRY_DIR"] = (dir_ / "empty-registry").string();
    return options;
  }

  ProgramRun Tmx(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), TMXPLAY_PATH);
    // emplace leaves names the caller already set, so the caller's options win over env_; that is
    // how Unregistered replaces the registry folder.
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
    // stoi reads the leading digits, so "59_point_missing.xml" gives 59.
    const int code = std::stoi(file.filename().string());
    const ProgramRun run = Tmx({"check", file.string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // Without the library registered, the loader built into tmxplay gives
    // the same report, word for word.
    const ProgramRun unregistered = Tmx({"check", file.string()}, Unregistered());
    EXPECT_EQ(unregistered.exitStatus, 1);
    // Standard output must match byte for byte; only standard error differs, by the not-registered
    // note.
    EXPECT_EQ(unregistered.out, run.out);
    EXPECT_NE(unregistered.err.find("not registered"), std::string::npos) << unregistered.err;
    // "FILE:ROW:COLUMN: error CODE: TEXT", then the advice, indented.
    ASSERT_EQ(run.out.rfind(file.string(), 0), 0u) << run.out;
    const std::string rest = run.out.substr(file.string().size());
    const std::string position = unplaced.count(code) ? "" : ":[0-9]+:[0-9]+";
    // regex_match has to cover the whole rest: the optional ":ROW:COLUMN", the code, the text
    // (captured), one indented line of advice and nothing after it.
    const std::regex report(position + ": error " + std::to_string(code) + ": (.+)\n  .+\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rest, match, report)) << run.out;
    if (texts.count(code)) {
      EXPECT_EQ(match[1].str(), texts.at(code));
    }
  }
}

// Every example passes in one run with one "OK" line each; adding one broken file turns the exit
// status to 1 while the earlier files still report OK.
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

// No Register here: play has to fail and show how to register, while check works without the
// library.
TEST_F(Tmxplay, PlayExplainsHowToRegisterTheLibraryAndCheckNeedsNoRegistration) {
  const std::string example = (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string();
  const ProgramRun play = Tmx({"play", example});
  EXPECT_EQ(play.exitStatus, 1);
  EXPECT_NE(play.err.find("not registered"), std::string::npos) << play.err;
  EXPECT_NE(play.err.find("tmregsvr"), std::string::npos) << play.err;
  // The command that works, by full paths: tmregsvr beside tmxplay and the
  // library by its unversioned name.
  const fs::path bin = fs::canonical(TMXPLAY_PATH).parent_path();
  // canonical resolves links, so the expected paths are the real directories, with the library
  // named libtmApi.so.
  const fs::path library = fs::canonical(TMAPI_PATH).parent_path() / "libtmApi.so";
  EXPECT_NE(play.err.find("  " + (bin / "tmregsvr").string() + " " + library.string() + "\n"),
            std::string::npos)
      << play.err;

  const ProgramRun check = Tmx({"check", example});
  EXPECT_EQ(check.exitStatus, 0) << check.err;
  EXPECT_EQ(check.out, example + ": OK\n");
}

// Help exits 0, usage errors exit 2, and a failure of the work itself, such as a missing file,
// exits 1.
TEST_F(Tmxplay, EverySubcommandHasHelpAndBadArgumentsAreRefused) {
  for (const char* command : {"check", "play", "plot", "seats", "silence"}) {
    const ProgramRun run = Tmx({command, "--help"});
    EXPECT_EQ(run.exitStatus, 0) << command;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
  }
  const ProgramRun version = Tmx({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out.rfind("tmxplay ", 0), 0u) << version.out;
  const ProgramRun unknown = Tmx({"plya", "x.xml"});
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_NE(unknown.err.find("unknown command 'plya'"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("check, play, plot, seats, silence"), std::string::npos) << unknown.err;
  EXPECT_EQ(Tmx({}).exitStatus, 2);
  const std::string example = (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string();
  // A repeat count of 0, a gain above 100 and an output that is neither SVG nor PNG are each
  // refused as usage errors.
  EXPECT_EQ(Tmx({"play", example, "--repeats", "0"}).exitStatus, 2);
  EXPECT_EQ(Tmx({"play", example, "--gain", "101"}).exitStatus, 2);
  EXPECT_EQ(Tmx({"plot", example, "-o", (dir_ / "x.jpg").string()}).exitStatus, 2);
  // A missing file is a file that does not load: the check fails, saying why.
  const ProgramRun missing = Tmx({"check", (dir_ / "absent.xml").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.out.find("absent.xml: No such file or directory"), std::string::npos)
      << missing.out;
}

// The committed plots are golden files, so this relies on SvgPlot giving the same bytes for the
// same input; comparing with == reports the file name and the advice instead of two whole
// documents.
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
  // Outside a desktop session (no XDG_RUNTIME_DIR) too, and without a word
  // from Qt about it.
  RunOptions noSession;
  // An empty XDG_RUNTIME_DIR stands for running without a desktop session.
  noSession.environment["XDG_RUNTIME_DIR"] = "";
  const ProgramRun run =
      Tmx({"plot", (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string(), "-o", out.string()},
          noSession);
#ifdef TMXPLAY_HAS_PNG
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // These eight bytes are the PNG file signature.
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
  EXPECT_EQ(run.err.rfind(file.string() + ":5:5: error 57: Amplitude or time attribute not "
                                          "recognized\n",
                         0),
            0u)
      << run.err;
  // A document that fails to load must leave no output file behind.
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
  // Spawns the simulator, then tries to connect up to 100 times, 50 ms apart. If the spawn fails,
  // pid_ stays -1, no connection is tried and control() stays null, which the tests assert on.
  explicit Simulator(const fs::path& socket, const std::vector<std::string>& extra = {})
      : socket_(socket.string()) {
    std::vector<std::string> args = {SEATSIM_PATH, "--socket", socket_, "--no-view", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (seatsim::ControlClient::Connect(socket_, 1000, &control_) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The simulator is stopped and reaped before the object goes away, so it does not outlive the
  // test; TearDown then removes its socket with the directory.
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  seatsim::ControlClient* control() { return control_.get(); }

  // Every frame the seat (by default the first) received.
  std::vector<seatsim::FrameRecord> Frames(const std::string& seat = "") {
    std::vector<seatsim::SeatInfo> seats;
    std::vector<seatsim::FrameRecord> frames;
    if (control_ && control_->ListSeats(&seats) == 0 && !seats.empty()) {
      control_->AllFrames(seat.empty() ? seats[0].name : seat, 0, &frames);
    }
    return frames;
  }
  std::vector<seatsim::SeatInfo> Seats() {
    std::vector<seatsim::SeatInfo> seats;
    if (control_) control_->ListSeats(&seats);
    return seats;
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
  std::unique_ptr<seatsim::ControlClient> control_;
};

// A frame counts as silent only when all six zones are 0.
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
  // Set after the simulator is up, so only the Tmx runs below see the seat.
  env_["TREMMOX_SEATSIM_SOCKET"] = socket.string();

  // To its end: the seat felt the effect and was left silent.
  ProgramRun run = Tmx({"play", (fs::path(EXAMPLES_DIR) / "heartbeat.xml").string()});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("no seat found"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.rfind("Seat: seatsim:" + socket.string() + "#seat0-", 0), 0u) << run.out;
  std::vector<seatsim::FrameRecord> frames = simulator.Frames();
  ASSERT_FALSE(frames.empty());
  uint8_t strongest = 0;
  for (const auto& f : frames) strongest = std::max(strongest, f.Zone(5));
  EXPECT_GE(strongest, 180) << "the heartbeat's 220 peak on zone 5";
  EXPECT_TRUE(Silent(frames.back()));
  // Frames from the interrupted run are told apart by a seq above this one.
  const uint64_t seen = frames.back().seq;

  // Endless, stopped by Ctrl-C while it plays.
  RunOptions interrupt;
  // Once "Playing" appears, the callback waits 600 ms and sends SIGINT, as Ctrl-C would.
  interrupt.waitFor = "Playing";
  interrupt.onOutput = [](int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    kill(pid, SIGINT);
  };
  run = Tmx({"play", (fs::path(EXAMPLES_DIR) / "engine_idle.xml").string(), "--repeats",
             "INFINITE"},
            interrupt);
  // 130 is 128 plus SIGINT's number 2, the status a shell reports for a program ended by Ctrl-C.
  EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
  EXPECT_NE(run.out.find("Stopped"), std::string::npos) << run.out;
  frames = simulator.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_GT(frames.back().seq, seen);
  bool played = false;
  // Only frames after the first run count here, so the heartbeat's frames cannot pass this check.
  for (const auto& f : frames) played = played || (f.seq > seen && f.Zone(1) >= 40);
  EXPECT_TRUE(played) << "the idle's cushion base of 45";
  EXPECT_TRUE(Silent(frames.back()));
}

// getline drops each newline, and a last piece without a newline still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Tmxplay, PipedPlayShowsEveryPulseAndEachCycle) {
  Register();
  // A 30 ms pulse in a 600 ms cycle: shorter than any fixed refresh of the
  // display would catch.
  const fs::path effect = dir_ / "pulse.xml";
  // Zone 1 is at 200 from 300 to 330 and back to 0 at 331, in a cycle that ends at the last point,
  // 600.
  std::ofstream(effect) << R"(<tremmox_vibro_effect>
  <vibration_pulse zones="0x200">
    <vpoint_1 amplitude="0" time="0"/>
    <vpoint_2 amplitude="200" time="300"/>
    <vpoint_3 amplitude="200" time="330"/>
    <vpoint_4 amplitude="0" time="331"/>
    <vpoint_5 amplitude="0" time="600"/>
  </vibration_pulse>
</tremmox_vibro_effect>)";
  const ProgramRun run = Tmx({"play", effect.string(), "--repeats", "2"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  int pulses = 0;
  bool inPulse = false;
  std::set<std::string> cycles;
  for (const std::string& line : Lines(run.out)) {
    std::smatch m;
    // Group 1 is the cycle number out of 2, group 2 the cushion's value just before the '|'.
    if (!std::regex_search(line, m, std::regex(R"(cycle (\d)/2  cushion \S+ +(\d+)\|)"))) continue;
    cycles.insert(m[1]);
    // A pulse is counted when the value rises to 200, so two repeats must show exactly two.
    const bool on = std::stoi(m[2]) == 200;
    if (on && !inPulse) ++pulses;
    inPulse = on;
  }
  EXPECT_EQ(pulses, 2) << run.out;
  EXPECT_EQ(cycles, (std::set<std::string>{"1", "2"})) << run.out;
  // The last line before "Done." is the silence at the end.
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  // The second-last line is checked because the last one is "Done.".
  EXPECT_NE(lines[lines.size() - 2].find("cushion ....   0|  0"), std::string::npos)
      << lines[lines.size() - 2];
}

TEST_F(Tmxplay, RepeatsBoundAnEffectThatNeverEnds) {
  Register();
  const fs::path socket = dir_ / "seatsim.sock";
  Simulator simulator(socket);
  ASSERT_NE(simulator.control(), nullptr) << "tremmox-seatsim did not start";
  env_["TREMMOX_SEATSIM_SOCKET"] = socket.string();
  const fs::path effect = dir_ / "hold.xml";
  std::ofstream(effect) << R"(<tremmox_vibro_effect>
  <vibration_hold zones="0x200">
    <vpoint_1 amplitude="90" time="0"/>
    <vpoint_2 amplitude="90" time="INFINITE"/>
  </vibration_hold>
</tremmox_vibro_effect>)";
  RunOptions bounded;
  // The time-out bounds a run that fails to stop; under 5 s shows that one repeat of an endless
  // hold ended on its own.
  bounded.timeoutSeconds = 10;
  const ProgramRun run = Tmx({"play", effect.string(), "--repeats", "1"}, bounded);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_LT(run.seconds, 5);
  const std::vector<seatsim::FrameRecord> frames = simulator.Frames();
  ASSERT_GE(frames.size(), 2u);
  bool held = false;
  for (const auto& f : frames) held = held || f.Zone(1) == 90;
  EXPECT_TRUE(held);
  EXPECT_TRUE(Silent(frames.back()));
}

TEST_F(Tmxplay, SeatsListsAndSilenceStopsEverySeatWithoutTheLibrary) {
  // No registration: neither command needs the library.
  const fs::path socket = dir_ / "seatsim.sock";
  // No seat is a failure of the work, for both commands, in the words every
  // tool uses.
  for (const char* command : {"seats", "silence"}) {
    // Before the simulator starts, the socket variable still points where nothing listens.
    ProgramRun none = Tmx({command});
    EXPECT_EQ(none.exitStatus, 1) << command;
    EXPECT_EQ(none.out, "") << command;
    // Only the start of the shared message is matched, enough to show the same wording.
    EXPECT_NE(none.err.find(tools::NoSeatMessage().substr(0, 40)), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("share/doc/tremmox/README.md"), std::string::npos) << none.err;
  }

  // The front seat's serial carries a terminal escape: it is printed escaped.
  Simulator simulator(socket, {"--seat", "name=front,version=0x0222,string5=FR-,string6=7\x1b[2J",
                               "--seat", "name=back", "--seat", "name=wide,output-length=12",
                               "--seat", "name=tiny,output-length=1", "--seat", "name=gone"});
  ASSERT_NE(simulator.control(), nullptr) << "tremmox-seatsim did not start";
  ASSERT_EQ(simulator.control()->Unplug("gone"), 0);
  env_["TREMMOX_SEATSIM_SOCKET"] = socket.string();
  std::map<std::string, std::string> plugs;
  // Plug ids come from the simulator, as the expected seat paths need them.
  for (const auto& seat : simulator.Seats()) plugs[seat.name] = seat.plug_id;

  const ProgramRun seats = Tmx({"seats"});
  EXPECT_EQ(seats.exitStatus, 0) << seats.err;
  const std::string path = "seatsim:" + socket.string() + "#";
  const std::vector<std::string> expected = {
      path + plugs["front"] + "  231D:2002, firmware 2.22, serial FR-7\\x1B[2J  ready",
      path + plugs["back"] + "  231D:2002, firmware 2.23, serial TMX-000002  ready",
      path + plugs["wide"] + "  231D:2002, firmware 2.23, serial TMX-000003  not usable: its "
                             "output report of 12 bytes does not carry a frame (2 to 9 bytes)",
      path + plugs["tiny"] + "  231D:2002, firmware 2.23, serial TMX-000004  not usable: its "
                             "output report of 1 bytes does not carry a frame (2 to 9 bytes)",
  };
  EXPECT_EQ(Lines(seats.out), expected) << seats.out;

  // Something plays on the two usable seats; silence stops both and says
  // that the third could not be.
  for (const char* seat : {"front", "back"}) {
    std::unique_ptr<seatsim::SeatHandle> handle;
    ASSERT_EQ(seatsim::SeatHandle::Open(socket.string(), plugs[seat], 1000, &handle), 0);
    // Byte 1 of the plain frame is 180, which the simulator reports below as zone 1's value.
    device::Frame plain{};
    plain[1] = 180;
    uint32_t taken = 0;
    ASSERT_EQ(handle->Write(device::EncipherFrame(plain), &taken), 0);
  }
  const ProgramRun silence = Tmx({"silence"});
  // Exit 1, because the unusable seats could not be silenced even though the two usable ones were.
  EXPECT_EQ(silence.exitStatus, 1);
  EXPECT_EQ(Lines(silence.out), (std::vector<std::string>{path + plugs["front"] + ": silenced",
                                                          path + plugs["back"] + ": silenced"}));
  EXPECT_NE(silence.err.find(plugs["wide"] + ": its output report of 12 bytes"),
            std::string::npos)
      << silence.err;
  for (const char* seat : {"front", "back"}) {
    SCOPED_TRACE(seat);
    const std::vector<seatsim::FrameRecord> frames = simulator.Frames(seat);
    // Exactly two frames: the one written above and then the silence.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Zone(1), 180);
    EXPECT_TRUE(Silent(frames[1]));
  }
}

}  // namespace
}  // namespace tremmox::tmxplay
