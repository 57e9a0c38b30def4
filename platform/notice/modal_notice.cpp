#include "platform/notice/modal_notice.h"

#include <stdlib.h>

#include <mutex>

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

bool IsSet(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0';
}

void ShowSystemNotice(std::string_view caption, std::string_view text) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
    const char* path = getenv("PATH");
    if (notice_detail::ShowDesktopDialog(caption, text, path != nullptr ? path : "/usr/bin:/bin")) {
      return;
    }
  }
  notice_detail::ShowTerminalNotice(caption, text, "/dev/tty");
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
