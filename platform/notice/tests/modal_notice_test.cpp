#include "platform/notice/modal_notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/activation/tests/scoped_environment.h"
#include "platform/notice/desktop_dialog.h"
#include "platform/notice/terminal_notice.h"

namespace tremmox::platform {
namespace {

namespace fs = std::filesystem;
using notice_detail::DialogProgram;
using tremmox::testing::ScopedTempDir;

// ---- the replaceable notice ----

struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> notices;

  NoticeFunction Function() {
    return [this](std::string_view caption, std::string_view text) {
      std::lock_guard lock(mutex);
      notices.emplace_back(caption, text);
    };
  }
};

TEST(ModalNotice, ARecorderReplacesTheNoticeUntilRemoved) {
  Recorder recorder;
  EXPECT_FALSE(SetNoticeFunction(recorder.Function()));  // the real notice was in place
  ShowModalNotice("Tremmox API", "tmOpen");

  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] { ShowModalNotice("Tremmox API", "thread " + std::to_string(t)); });
  }
  for (std::thread& thread : threads) thread.join();

  NoticeFunction previous = SetNoticeFunction({});
  ASSERT_TRUE(previous);
  previous("returned", "function");  // the recorder itself came back
  ASSERT_EQ(recorder.notices.size(), size_t{kThreads + 2});
  EXPECT_EQ(recorder.notices.front(), (std::pair<std::string, std::string>{"Tremmox API", "tmOpen"}));
  EXPECT_EQ(recorder.notices.back(), (std::pair<std::string, std::string>{"returned", "function"}));
}

TEST(ModalNotice, AThrowingReplacementDoesNotEscape) {
  SetNoticeFunction([](std::string_view, std::string_view) { throw std::runtime_error("boom"); });
  EXPECT_NO_THROW(ShowModalNotice("Tremmox API", "tmOpen"));
  SetNoticeFunction({});
}

// ---- desktop dialogs, through fake dialog programs ----

// Writes an executable script `name` into `dir` that stores its arguments
// after argv[0] (NUL-separated) in dir/name.args and its standard input in dir/name.stdin,
// then runs `ending` (an exit by default).
void WriteFakeDialog(const fs::path& dir, const std::string& name,
                     const std::string& ending = "exit 0") {
  const fs::path script = dir / name;
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                        << (dir / (name + ".args")).string() << "'\n"
                        << "/bin/cat > '" << (dir / (name + ".stdin")).string() << "'\n"
                        << ending << "\n";
  fs::permissions(script, fs::perms::owner_all);
}

std::optional<std::vector<std::string>> RecordedArguments(const fs::path& dir,
                                                          const std::string& name) {
  std::ifstream in(dir / (name + ".args"), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(in, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(DesktopDialog, FindsTheProgramsInOrderOfPreferenceAlongThePath) {
  ScopedTempDir first, second;
  WriteFakeDialog(first.path(), "kdialog");
  std::ofstream(first.path() / "zenity") << "not executable\n";
  fs::create_directory(first.path() / "xmessage");  // a directory, not a program
  WriteFakeDialog(second.path(), "zenity");
  WriteFakeDialog(second.path(), "xmessage");

  const auto found =
      notice_detail::FindDialogPrograms(first.path().string() + ":" + second.path().string());
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].program, DialogProgram::kZenity);
  EXPECT_EQ(found[0].path, (second.path() / "zenity").string());
  EXPECT_EQ(found[1].program, DialogProgram::kKdialog);
  EXPECT_EQ(found[1].path, (first.path() / "kdialog").string());
  EXPECT_EQ(found[2].program, DialogProgram::kXmessage);
  EXPECT_EQ(found[2].path, (second.path() / "xmessage").string());

  ScopedTempDir empty;
  EXPECT_TRUE(notice_detail::FindDialogPrograms(empty.path().string()).empty());
}

TEST(DesktopDialog, PassesCaptionAndTextUnchangedWithoutAShell) {
  ScopedTempDir dir;
  const std::string caption = "Tremmox API";
  // Quotes, substitutions, a leading dash, a backslash and a new line: a
  // shell or a naive argument split would change or run them.
  const std::string text = "-x it's \"q\" $(touch " + (dir.path() / "pwned").string() +
                           ") `touch " + (dir.path() / "pwned2").string() +
                           "`; C:\\temp\nsecond line";
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case kCases[] = {
      {"zenity",
       {"zenity", "--info", "--no-markup", "--title=Tremmox API",
        // zenity reads backslash escapes, so the backslash is doubled
        "--text=-x it's \"q\" $(touch " + (dir.path() / "pwned").string() + ") `touch " +
            (dir.path() / "pwned2").string() + "`; C:\\\\temp\nsecond line"},
       ""},
      {"kdialog", {"kdialog", "--title", caption, "--msgbox", text}, ""},
      {"xmessage",
       {"xmessage", "-title", caption, "-center", "-buttons", "OK:0", "-default", "OK", "-file",
        "-"},
       text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    ScopedTempDir bin;
    WriteFakeDialog(bin.path(), c.program);
    EXPECT_TRUE(notice_detail::ShowDesktopDialog(caption, text, bin.path().string()));
    // The program had ended when the call returned: what it wrote is there.
    EXPECT_EQ(notice_detail::DialogArguments(
                  notice_detail::FindDialogPrograms(bin.path().string()).at(0).program, caption,
                  text),
              c.arguments);
    EXPECT_EQ(RecordedArguments(bin.path(), c.program),
              std::vector<std::string>(c.arguments.begin() + 1, c.arguments.end()));
    EXPECT_EQ(ReadFile(bin.path() / (std::string(c.program) + ".stdin")), c.input);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned2"));
}

TEST(DesktopDialog, ADialogThatFailsGivesWayToTheNext) {
  struct Case {
    const char* name;
    std::string zenityEnding;
    bool zenityCounts;  // zenity's end counts as the notice shown
  };
  const Case kCases[] = {
      {"OK pressed", "exit 0", true},
      {"closed", "exit 1", true},
      {"cannot open the display", "exit 255", false},
      {"killed", "kill -9 $$", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir bin;
    WriteFakeDialog(bin.path(), "zenity", c.zenityEnding);
    WriteFakeDialog(bin.path(), "kdialog");
    EXPECT_TRUE(notice_detail::ShowDesktopDialog("Tremmox API", "tmOpen", bin.path().string()));
    EXPECT_TRUE(RecordedArguments(bin.path(), "zenity").has_value());
    EXPECT_EQ(RecordedArguments(bin.path(), "kdialog").has_value(), !c.zenityCounts);
  }

  ScopedTempDir broken;
  WriteFakeDialog(broken.path(), "zenity", "exit 255");
  WriteFakeDialog(broken.path(), "kdialog", "exit 254");
  WriteFakeDialog(broken.path(), "xmessage", "exit 1");  // xmessage: cannot open the display
  EXPECT_FALSE(notice_detail::ShowDesktopDialog("Tremmox API", "tmOpen", broken.path().string()));
  ScopedTempDir none;
  EXPECT_FALSE(notice_detail::ShowDesktopDialog("Tremmox API", "tmOpen", none.path().string()));
}

// ---- the terminal ----

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = ptsname(master_);
    // Held open so that the terminal exists before and after the notice.
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  const std::string& slavePath() const { return slavePath_; }

  // What the terminal showed, read until `marker` appears or 5 s pass.
  std::string ReadUntil(const std::string& marker) {
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    return shown;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Like a full-screen program's terminal: no line editing, Enter gives \r.
  void MakeRaw() {
    termios modes{};
    ASSERT_EQ(tcgetattr(slave_, &modes), 0);
    cfmakeraw(&modes);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void CloseSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

TEST(TerminalNotice, ShowsTheTextAndWaitsForTheLineToEnd) {
  enum class Ending { kEnter, kCarriageReturnRaw, kHangUp };
  for (Ending ending : {Ending::kEnter, Ending::kCarriageReturnRaw, Ending::kHangUp}) {
    SCOPED_TRACE(static_cast<int>(ending));
    PseudoTerminal terminal;
    if (ending == Ending::kCarriageReturnRaw) terminal.MakeRaw();
    std::future<bool> shown = std::async(std::launch::async, [&] {
      return notice_detail::ShowTerminalNotice("Tremmox API", "tmOpen", terminal.slavePath());
    });
    const std::string output = terminal.ReadUntil("Press Enter to continue. ");
    EXPECT_NE(output.find("[Tremmox API] tmOpen"), std::string::npos) << output;
    // Still waiting: nothing was typed yet.
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    if (ending == Ending::kEnter) terminal.Type("ok\n");
    if (ending == Ending::kCarriageReturnRaw) terminal.Type("ok\r");  // no line feed follows
    if (ending == Ending::kHangUp) {
      terminal.CloseSlave();
      terminal.CloseMaster();
    }
    if (shown.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      terminal.CloseSlave();
      terminal.CloseMaster();  // unblocks the read, so the test ends
      ADD_FAILURE() << "the notice did not end";
    }
    EXPECT_TRUE(shown.get());
  }
}

TEST(TerminalNotice, WithoutATerminalReturnsAtOnce) {
  EXPECT_FALSE(notice_detail::ShowTerminalNotice("Tremmox API", "tmOpen", "/nonexistent/tty"));
}

// ---- the whole notice, in a child without a controlling terminal ----

// Runs `body` in a child process that has left the controlling terminal
// (setsid), with DISPLAY and WAYLAND_DISPLAY replaced by `display` and its
// standard error sent to `errorFile`; true when the child ended normally
// within 10 s. The child is killed otherwise, so a notice that waits for a
// person fails the test instead of hanging it.
bool RunDetached(const std::optional<std::string>& display, const std::string& path,
                 void (*body)(), const fs::path& errorFile = "/dev/null") {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setsid();
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(3);
    unsetenv("WAYLAND_DISPLAY");
    if (display) {
      setenv("DISPLAY", display->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    setenv("PATH", path.c_str(), 1);
    body();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ShowTheNotice() { ShowModalNotice("Tremmox API", "TmGetApiVersion"); }

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ModalNotice, ChoosesTheDialogWithADisplayAndStandardErrorWithNeither) {
  ScopedTempDir withDialog;
  WriteFakeDialog(withDialog.path(), "zenity");
  ScopedTempDir withoutDialog;
  const fs::path errors = withoutDialog.path() / "stderr.txt";
  const std::string line = "[Tremmox API] TmGetApiVersion\n";

  // A graphical session: the dialog shows it, and standard error stays quiet.
  ASSERT_TRUE(RunDetached(":0", withDialog.path().string(), ShowTheNotice, errors));
  EXPECT_EQ(ReadAll(errors), "");
  const auto arguments = RecordedArguments(withDialog.path(), "zenity");
  ASSERT_TRUE(arguments.has_value());
  EXPECT_EQ(arguments->back(), "--text=TmGetApiVersion");
  EXPECT_EQ((*arguments)[2], "--title=Tremmox API");

  // No display, or a display without a dialog program, and no terminal:
  // nothing waits, and the text goes to standard error as one line.
  fs::remove(withDialog.path() / "zenity.args");
  EXPECT_TRUE(RunDetached(std::nullopt, withDialog.path().string(), ShowTheNotice, errors));
  EXPECT_FALSE(fs::exists(withDialog.path() / "zenity.args"));
  EXPECT_EQ(ReadAll(errors), line);
  EXPECT_TRUE(RunDetached(":0", withoutDialog.path().string(), ShowTheNotice, errors));
  EXPECT_EQ(ReadAll(errors), line);
  EXPECT_TRUE(RunDetached("", withDialog.path().string(), ShowTheNotice, errors));
  EXPECT_FALSE(fs::exists(withDialog.path() / "zenity.args"));
  EXPECT_EQ(ReadAll(errors), line);
}

}  // namespace
}  // namespace tremmox::platform
