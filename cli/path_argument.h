// Checks of path arguments, the same in every program: an empty path, or a
// path that names the wrong kind of file, is a bad argument (exit status 2)
// and is refused before anything is opened, so that nothing blocks on a
// FIFO or quietly falls back to a default. Each check returns "" when the
// path will do, else the message, which names the path and the problem.
#ifndef TREMMOX_CLI_PATH_ARGUMENT_H
#define TREMMOX_CLI_PATH_ARGUMENT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tremmox::tools {

// "a FIFO", "a directory", ...: what a path that exists is.
inline std::string KindOfFile(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// A file to read or write: refuses an empty path and one that exists but is
// not a regular file (after symbolic links). A missing or unreadable file
// passes: opening it is the work, and its failure is reported with the
// system's reason (ReadProblem).
inline std::string RefuseFile(const std::string& path) {
  if (path.empty()) return "the file name is empty";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) return {};
  return path + " is " + KindOfFile(st.st_mode) + ", not a regular file";
}

// A directory, to be created when missing: refuses an empty path and one
// that exists but is not a directory.
inline std::string RefuseDirectory(const std::string& path) {
  if (path.empty()) return "the directory name is empty";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  return path + " is " + KindOfFile(st.st_mode) + ", not a directory";
}

// A Unix socket to create or connect to: refuses an empty path and one that
// exists but is not a socket.
inline std::string RefuseSocket(const std::string& path) {
  if (path.empty()) return "the socket path is empty";
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISSOCK(st.st_mode)) return {};
  return path + " is " + KindOfFile(st.st_mode) + ", not a socket";
}

// Why a regular file cannot be read: "cannot read PATH: Permission denied",
// or "" when it can be opened. Opens without blocking and closes again.
inline std::string ReadProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  close(fd);
  return {};
}

}  // namespace tremmox::tools

#endif  // TREMMOX_CLI_PATH_ARGUMENT_H
