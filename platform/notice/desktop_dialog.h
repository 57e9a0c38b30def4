// Desktop dialogs for the modal notice, through one of the small dialog
// programs a desktop offers. Internal to the notice layer.
#ifndef TREMMOX_PLATFORM_DESKTOP_DIALOG_H
#define TREMMOX_PLATFORM_DESKTOP_DIALOG_H

#include <string>
#include <string_view>
#include <vector>

namespace tremmox::platform::notice_detail {

enum class DialogProgram { kZenity, kKdialog, kXmessage };

struct FoundDialog {
  DialogProgram program;
  std::string path;  // the executable, as found on the search path
};

// The dialog programs present in `searchPath` (colon-separated directories,
// an empty entry meaning the current directory), in order of preference:
// zenity, kdialog, xmessage; for each, the first executable regular file of
// that name along the path. Empty when none is there.
std::vector<FoundDialog> FindDialogPrograms(std::string_view searchPath);

// The argument vector (argv[0] included) that shows caption and text with an
// OK button. xmessage reads the text from its standard input instead (it
// would take text that starts with '-' for an option).
std::vector<std::string> DialogArguments(DialogProgram program, std::string_view caption,
                                         std::string_view text);

// Shows the dialog with the first program found that works and waits for it
// to end. True when one was shown and closed (exit status 0 or 1 of zenity
// and kdialog, 0 of xmessage, whose 1 means it could not open the display);
// false when none is found or each one fails. Blocks the calling thread
// only. When the host ignores SIGCHLD the child cannot be waited for and
// the call returns once it is started.
bool ShowDesktopDialog(std::string_view caption, std::string_view text,
                       std::string_view searchPath);

}  // namespace tremmox::platform::notice_detail

#endif  // TREMMOX_PLATFORM_DESKTOP_DIALOG_H
