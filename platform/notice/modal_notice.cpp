#include "platform/notice/modal_notice.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/desktop/display.h"
#include "platform/notice/desktop_dialog.h"
#include "platform/notice/terminal_notice.h"

namespace tremmox::platform {
namespace {

struct NoticeState {
  std::mutex mutex;
  NoticeFunction replacement;  // guarded by mutex
};

// Never destroyed: notices may come from threads that outlive statics.
NoticeState& State() {
  static NoticeState* state = new NoticeState;
  return *state;
}

// The last resort of a notice that nobody can acknowledge: one line on
// standard error, so that a service or a piped program still keeps it.
void WriteToStandardError(std::string_view caption, std::string_view text) {
  std::string line = "[";
  line.append(caption);
  line.append("] ");
  line.append(text);
  line.push_back('\n');
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

void ShowSystemNotice(std::string_view caption, std::string_view text) {
  if (platform::HasDisplay()) {
    const char* path = getenv("PATH");
    if (notice_detail::ShowDesktopDialog(caption, text, path != nullptr ? path : "/usr/bin:/bin")) {
      return;
    }
  }
  if (notice_detail::ShowTerminalNotice(caption, text, "/dev/tty")) return;
  WriteToStandardError(caption, text);
}

}  // namespace

void ShowModalNotice(std::string_view caption, std::string_view text) {
  try {
    NoticeFunction replacement;
    {
      std::lock_guard lock(State().mutex);
      replacement = State().replacement;
    }
    if (replacement) {
      replacement(caption, text);
    } else {
      ShowSystemNotice(caption, text);
    }
  } catch (...) {
    // A notice that cannot be shown is dropped, like a log line that
    // cannot be written.
  }
}

NoticeFunction SetNoticeFunction(NoticeFunction replacement) {
  std::lock_guard lock(State().mutex);
  NoticeFunction previous = std::move(State().replacement);
  State().replacement = std::move(replacement);
  return previous;
}

}  // namespace tremmox::platform
