/*
 * Shows a notice on a terminal: it opens the given terminal path, writes the caption, text and a
 * prompt, then blocks until a line ends. One mutex that is never destroyed serializes all callers,
 * so two prompts never interleave on one terminal.
 */
#include "platform/notice/terminal_notice.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace tremmox::platform::notice_detail {
namespace {

std::mutex& TerminalMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: callers may outlive statics
  return *mutex;
}

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// Reads until a line ends, the input ends or reading fails.
void WaitForEnter(int fd) {
  char c = 0;
  for (;;) {
    // One byte per read, so anything typed after the line end stays unread for the terminal's next
    // reader.
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n' || c == '\r') return;
  }
}

}  // namespace

bool ShowTerminalNotice(std::string_view caption, std::string_view text,
                        const std::string& ttyPath) {
  std::lock_guard lock(TerminalMutex());
  // O_NOCTTY keeps this open from making the terminal the process's controlling terminal.
  const int fd = open(ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string message = "\n[";
  message.append(caption);
  message.append("] ");
  message.append(text);
  message.append("\nPress Enter to continue. ");
  const bool shown = WriteAll(fd, message);
  // The result reflects only the write; a hangup during the wait still returns true.
  if (shown) WaitForEnter(fd);
  close(fd);
  return shown;
}

}  // namespace tremmox::platform::notice_detail
