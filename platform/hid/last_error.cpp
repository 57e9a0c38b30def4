#include "platform/hid/last_error.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace tremmox::hid {
namespace {

// Plain arrays: the module can be unloaded, and a thread_local with a
// destructor would outlive its code.
thread_local int t_last_error = 0;
thread_local char t_last_error_text[kLastErrorTextBytes] = {};

void SetText(const char* text, size_t length) {
  length = length < kLastErrorTextBytes ? length : kLastErrorTextBytes - 1;
  std::memcpy(t_last_error_text, text, length);
  t_last_error_text[length] = '\0';
}

}  // namespace

void SetLastError(int error) {
  t_last_error = error != 0 ? error : EIO;
  char words[256];
  // The GNU strerror_r returns the text, which may or may not be in `words`.
  const char* text = strerror_r(t_last_error, words, sizeof words);
  SetText(text, std::strlen(text));
}

void SetLastError(int error, const std::string& text) {
  t_last_error = error != 0 ? error : EIO;
  SetText(text.data(), text.size());
}

int LastError() { return t_last_error; }

const char* LastErrorText() { return t_last_error_text; }

int DeviceErrno(int error) {
  switch (error) {
    case 0:
      return EIO;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
      return ENODEV;
    default:
      return error;
  }
}

int DeviceErrnoFromPoll(short revents) {
  return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? ENODEV : 0;
}

}  // namespace tremmox::hid
