#include "platform/desktop/runtime_dir.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tremmox::platform {

bool EnsureRuntimeDir(std::string* error, const std::string& parent) {
  const char* current = getenv("XDG_RUNTIME_DIR");
  if (current != nullptr && current[0] != '\0') return true;
  const std::string dir = parent + "/tremmox-runtime-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = dir + ": " + strerror(errno);
    return false;
  }
  // Whether made just now or found, it must be ours and closed to others:
  // another user may have made it first to watch what we put there.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    *error = dir + ": " + strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 07777) != 0700) {
    *error = dir + ": not a folder of this user with mode 0700";
    return false;
  }
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  return true;
}

}  // namespace tremmox::platform
