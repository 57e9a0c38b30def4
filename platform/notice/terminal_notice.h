// The modal notice on a terminal. Internal to the notice layer.
#ifndef TREMMOX_PLATFORM_TERMINAL_NOTICE_H
#define TREMMOX_PLATFORM_TERMINAL_NOTICE_H

#include <string>
#include <string_view>

namespace tremmox::platform::notice_detail {

// Opens the terminal at `ttyPath` ("/dev/tty": the controlling terminal),
// writes "[caption] text" and "Press Enter to continue. ", and reads until
// the end of a line (Enter in a line-mode terminal, or a carriage return in
// a raw one), the end of input or a read error. False at once when the
// terminal cannot be opened or written (no controlling terminal: ENXIO);
// true when the notice was shown. Notices are shown one at a time: a second
// caller blocks until the first is acknowledged.
bool ShowTerminalNotice(std::string_view caption, std::string_view text,
                        const std::string& ttyPath);

}  // namespace tremmox::platform::notice_detail

#endif  // TREMMOX_PLATFORM_TERMINAL_NOTICE_H
