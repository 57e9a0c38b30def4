#include "platform/hid/last_error.h"

#include <poll.h>

#include <cerrno>

namespace tremmox::hid {
namespace {

thread_local int t_last_error = 0;

}  // namespace

void SetLastError(int error) { t_last_error = error != 0 ? error : EIO; }

int LastError() { return t_last_error; }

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
