// A modal notice: shows a text with a caption and waits until the person
// acknowledges it. With a graphical session (DISPLAY or WAYLAND_DISPLAY set)
// it shows a desktop dialog through the first of zenity, kdialog or
// xmessage found on PATH; otherwise it writes to the controlling terminal
// (/dev/tty) and waits for Enter. Without either it returns at once.
// Tests install a recorder in place of the real notice.
#ifndef TREMMOX_PLATFORM_MODAL_NOTICE_H
#define TREMMOX_PLATFORM_MODAL_NOTICE_H

#include <functional>
#include <string_view>

namespace tremmox::platform {

using NoticeFunction = std::function<void(std::string_view caption, std::string_view text)>;

// Shows the notice; returns when it was acknowledged. Thread-safe: each
// calling thread blocks only itself.
void ShowModalNotice(std::string_view caption, std::string_view text);

// Replaces the notice for the whole process (tests); an empty function
// restores the real one. Returns the previous replacement.
NoticeFunction SetNoticeFunction(NoticeFunction replacement);

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_MODAL_NOTICE_H
