// A modal notice: shows a text with a caption and waits until the person
// acknowledges it. With a graphical session (DISPLAY or WAYLAND_DISPLAY set
// and not empty) it shows a desktop dialog through the first of zenity,
// kdialog or xmessage found on PATH, started directly (never through a
// shell) and waited for; when none is found, or each one found fails to
// show (an exit status that means "no display", or death by a signal), it
// writes to the controlling terminal (/dev/tty) and waits for Enter. Without
// either it writes "[caption] text" as one line to standard error and
// returns at once.
// Tests install a recorder in place of the real notice.
#ifndef TREMMOX_PLATFORM_MODAL_NOTICE_H
#define TREMMOX_PLATFORM_MODAL_NOTICE_H

#include <functional>
#include <string_view>

namespace tremmox::platform {

using NoticeFunction = std::function<void(std::string_view caption, std::string_view text)>;

// Shows the notice; returns when it was acknowledged, or at once when there
// is nowhere to show it. Never throws (an exception of a replacement is
// swallowed too). Thread-safe: a dialog blocks only the calling thread;
// terminal notices are shown one at a time, so a second caller waits until
// the first one is acknowledged.
void ShowModalNotice(std::string_view caption, std::string_view text);

// Replaces the notice for the whole process (tests); an empty function
// restores the real one. Returns the previous replacement (empty when the
// real notice was in place). The replacement is called without any lock of
// this layer held, possibly on several threads at once.
NoticeFunction SetNoticeFunction(NoticeFunction replacement);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_MODAL_NOTICE_H
