// The calling thread's reason for its last failure (TmHid_LastError), and the
// one place that turns operating-system errors into those reasons.
#ifndef TREMMOX_PLATFORM_HID_LAST_ERROR_H
#define TREMMOX_PLATFORM_HID_LAST_ERROR_H

#include <cstddef>
#include <string>

namespace tremmox::hid {

// Records `error` (an errno value; 0 is recorded as EIO, so that a failure
// always has a reason) as this thread's last failure, with the system's
// words for it as its text.
void SetLastError(int error);
// The same with a text of our own (cut to fit kLastErrorTextBytes).
void SetLastError(int error, const std::string& text);
int LastError();
// This thread's text; valid until its next SetLastError.
const char* LastErrorText();

// Room for the text, terminator included.
constexpr size_t kLastErrorTextBytes = 512;

// Maps an errno value from I/O on an open device to the module's reason:
// ENOENT, ENODEV, ENXIO and ESHUTDOWN mean the device has gone and become
// ENODEV; 0 becomes EIO; anything else stays as it is (EPIPE, for one, is a
// device that stalled the request, not a device that left).
int DeviceErrno(int error);

// The reason for poll() events on a device or on the connection that carries
// it: a hang-up or error (POLLHUP, POLLERR, POLLNVAL) means it has gone
// (ENODEV); 0 otherwise.
int DeviceErrnoFromPoll(short revents);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_LAST_ERROR_H
