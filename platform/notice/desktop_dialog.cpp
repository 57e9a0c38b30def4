#include "platform/notice/desktop_dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

extern char** environ;

namespace tremmox::platform::notice_detail {
namespace {

struct ProgramName {
  DialogProgram program;
  const char* name;
};

constexpr ProgramName kPrograms[] = {
    {DialogProgram::kZenity, "zenity"},
    {DialogProgram::kKdialog, "kdialog"},
    {DialogProgram::kXmessage, "xmessage"},
};

bool IsExecutableFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(std::string_view searchPath, const char* name) {
  size_t begin = 0;
  while (begin <= searchPath.size()) {
    size_t end = searchPath.find(':', begin);
    if (end == std::string_view::npos) end = searchPath.size();
    std::string dir(searchPath.substr(begin, end - begin));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    begin = end + 1;
  }
  return std::nullopt;
}

// zenity passes its text through g_strcompress, which reads backslash
// escapes; doubling each backslash makes it show the text as given.
std::string EscapeBackslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A file in memory holding the text, to be the child's standard input.
// -1 on failure. Kept above the standard descriptors, so that the spawn's
// dup2 onto 0 always makes a new descriptor (which drops close-on-exec).
int TextAsInput(std::string_view text) {
  int fd = memfd_create("tremmox-notice", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (fd < 3) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return -1;
    fd = moved;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits for the child; its wait status, or nullopt when it cannot be
// waited for (SIGCHLD ignored by the host: the child is reaped on its own).
std::optional<int> WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// zenity and kdialog end with 0 for OK and 1 for a dialog closed otherwise,
// and with other statuses when they could not show (no display: zenity 255,
// kdialog 254 or a crash). xmessage ends with its OK button's value, 0, and
// with 1 when it could not open the display.
bool ShownAndClosed(DialogProgram program, int exitStatus) {
  if (program == DialogProgram::kXmessage) return exitStatus == 0;
  return exitStatus == 0 || exitStatus == 1;
}

// Runs one dialog program; true when it showed and was closed.
bool RunDialog(const FoundDialog& dialog, std::string_view caption, std::string_view text) {
  const std::vector<std::string> arguments = DialogArguments(dialog.program, caption, text);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int input = -1;
  if (dialog.program == DialogProgram::kXmessage) {
    input = TextAsInput(text);
    if (input < 0) return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // The child starts with no blocked signals and the usual reactions to
  // the signals a host program commonly changes.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, dialog.path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (input >= 0) close(input);
  if (spawned != 0) return false;

  const std::optional<int> status = WaitForChild(pid);
  if (!status) return true;  // it ran; the host reaps children itself
  return WIFEXITED(*status) && ShownAndClosed(dialog.program, WEXITSTATUS(*status));
}

}  // namespace

std::vector<FoundDialog> FindDialogPrograms(std::string_view searchPath) {
  std::vector<FoundDialog> found;
  for (const ProgramName& program : kPrograms) {
    if (std::optional<std::string> path = FindOnPath(searchPath, program.name)) {
      found.push_back({program.program, std::move(*path)});
    }
  }
  return found;
}

std::vector<std::string> DialogArguments(DialogProgram program, std::string_view caption,
                                         std::string_view text) {
  switch (program) {
    case DialogProgram::kZenity:
      return {"zenity", "--info", "--no-markup", "--title=" + std::string(caption),
              "--text=" + EscapeBackslashes(text)};
    case DialogProgram::kKdialog:
      return {"kdialog", "--title", std::string(caption), "--msgbox", std::string(text)};
    case DialogProgram::kXmessage:
      return {"xmessage", "-title", std::string(caption), "-center", "-buttons", "OK:0",
              "-default", "OK", "-file", "-"};
  }
  return {};
}

bool ShowDesktopDialog(std::string_view caption, std::string_view text,
                       std::string_view searchPath) {
  for (const FoundDialog& dialog : FindDialogPrograms(searchPath)) {
    if (RunDialog(dialog, caption, text)) return true;
  }
  return false;
}

}  // namespace tremmox::platform::notice_detail
