#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/registry/hive_format.h"

namespace tremmox::platform::registry_detail {
namespace {

namespace fs = std::filesystem;

// "<what> '<path>': <system reason>" for the errno of the failed call.
std::string SystemReason(const char* what, const fs::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + std::strerror(error);
}

// An open file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

bool Flock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// What LoadHive found.
struct Loaded {
  mode_t mode = 0644;    // permissions to give the file that replaces it
  ParseReport report;    // what the parse found wrong
};

// "<file>:<line>:<column>: <what>", the way compilers place a fault.
std::string DamageDetail(const fs::path& file, const ParseReport& report) {
  return file.string() + ":" + std::to_string(report.line) + ":" + std::to_string(report.column) +
         ": " + report.what;
}

// Reads and parses the hive file whole. A file that is not a regular file
// (a FIFO would block, a device could be endless) is refused with kIo, one
// larger than kMaxHiveFileSize with kTooLong; each says so in *detail. A
// file that does not parse cleanly gives kDamaged with its first fault's
// position, unless `lenient`, which keeps the tree that its readable lines
// describe (the repair).
RegistryError LoadHive(const fs::path& file, Hive hive, bool lenient, HiveKey* tree,
                       Loaded* loaded, std::string* detail) {
  *tree = HiveKey{};
  *loaded = Loaded{};
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return RegistryError::kOk;  // no store yet
    *detail = SystemReason("cannot open the hive file", file, errno);
    return RegistryError::kIo;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    *detail = SystemReason("cannot examine the hive file", file, errno);
    return RegistryError::kIo;
  }
  if (!S_ISREG(info.st_mode)) {
    *detail = file.string() + ": not a regular file";
    return RegistryError::kIo;
  }
  const auto tooLarge = [&] {
    *detail = file.string() + ": the hive file is larger than the store's limit of " +
              std::to_string(kMaxHiveFileSize) + " bytes";
    return RegistryError::kTooLong;
  };
  if (static_cast<uint64_t>(info.st_size) > kMaxHiveFileSize) return tooLarge();
  loaded->mode = info.st_mode & 07777;

  std::string text;
  text.resize(static_cast<size_t>(info.st_size) + 1);
  size_t used = 0;
  while (true) {
    if (used == text.size()) {
      // The file grew past what fstat said: read on, but never past the cap.
      if (text.size() > kMaxHiveFileSize) return tooLarge();
      text.resize(std::min(text.size() * 2, kMaxHiveFileSize + 1));
    }
    const ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      *detail = SystemReason("cannot read the hive file", file, errno);
      return RegistryError::kIo;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text.resize(used);
  *tree = ParseHive(text, hive, &loaded->report);
  if (loaded->report.damaged && !lenient) {
    *tree = HiveKey{};
    *detail = DamageDetail(file, loaded->report);
    return RegistryError::kDamaged;
  }
  return RegistryError::kOk;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `text` to a new temporary file beside `file` and fsyncs it. On
// success *temporary names it; on failure nothing is left behind.
RegistryError WriteTemporary(const fs::path& file, std::string_view text, mode_t mode,
                             fs::path* temporary, std::string* detail) {
  std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) {
    *detail = SystemReason("cannot create a temporary file in", file.parent_path(), errno);
    return RegistryError::kIo;
  }
  const fs::path made(name.data());
  const char* failed = nullptr;
  if (::fchmod(fd.get(), mode) != 0) {
    failed = "cannot set the permissions of";
  } else if (!WriteAll(fd.get(), text)) {
    failed = "cannot write";
  } else if (::fsync(fd.get()) != 0) {
    failed = "cannot flush";
  } else if (::close(fd.Release()) != 0) {
    failed = "cannot close";
  }
  if (failed != nullptr) {
    *detail = SystemReason(failed, made, errno);
    ::unlink(made.c_str());
    return RegistryError::kIo;
  }
  *temporary = made;
  return RegistryError::kOk;
}

// Makes a rename in `directory` durable. A failure here is not reported: the
// new file is already in place for every reader.
void SyncDirectory(const fs::path& directory) {
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

HiveFile::HiveFile(const fs::path& root, Hive hive)
    : root_(root),
      file_(root / (std::string(HiveName(hive)) + ".reg")),
      lock_(root / (std::string(HiveName(hive)) + ".lock")),
      hive_(hive) {}

RegistryError HiveFile::Read(HiveKey* tree, std::string* detail) const {
  Fd lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!lock.valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    lock.Reset(::open(lock_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  }
  // No lock file and none can be made (no store, or a read-only one): read
  // unlocked, see the header.
  if (lock.valid() && !Flock(lock.get(), LOCK_SH)) {
    *detail = SystemReason("cannot lock", lock_, errno);
    return RegistryError::kIo;
  }
  Loaded loaded;
  return LoadHive(file_, hive_, /*lenient=*/false, tree, &loaded, detail);
}

RegistryError HiveFile::LockForWriting(int* lockFd, std::string* detail) {
  std::error_code error;
  fs::create_directories(root_, error);
  if (error) {
    *detail = "cannot create directory '" + root_.string() + "': " + error.message();
    return RegistryError::kIo;
  }
  Fd lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!lock.valid()) {
    *detail = SystemReason("cannot open the lock file", lock_, errno);
    return RegistryError::kIo;
  }
  if (!Flock(lock.get(), LOCK_EX)) {
    *detail = SystemReason("cannot lock", lock_, errno);
    return RegistryError::kIo;
  }
  *lockFd = lock.Release();
  return RegistryError::kOk;
}

RegistryError HiveFile::Replace(const HiveKey& tree, mode_t mode, std::string* detail) {
  const std::string text = SerializeHive(tree, hive_);
  if (text.size() > kMaxHiveFileSize) {
    *detail = "the hive file '" + file_.string() + "' would grow past the store's limit of " +
              std::to_string(kMaxHiveFileSize) + " bytes";
    return RegistryError::kTooLong;
  }
  fs::path temporary;
  if (RegistryError e = WriteTemporary(file_, text, mode, &temporary, detail);
      e != RegistryError::kOk) {
    return e;
  }
  if (::rename(temporary.c_str(), file_.c_str()) != 0) {
    *detail = SystemReason("cannot replace the hive file", file_, errno);
    ::unlink(temporary.c_str());
    return RegistryError::kIo;
  }
  SyncDirectory(root_);
  return RegistryError::kOk;
}

RegistryError HiveFile::Modify(const HiveChange& change, std::string* detail) {
  int lockFd = -1;
  if (RegistryError e = LockForWriting(&lockFd, detail); e != RegistryError::kOk) return e;
  const Fd lock(lockFd);

  // A file that cannot be read whole is never written over: a damaged one
  // is refused with its position (see Repair), an unreadable one with kIo.
  HiveKey tree;
  Loaded loaded;
  if (RegistryError e = LoadHive(file_, hive_, /*lenient=*/false, &tree, &loaded, detail);
      e != RegistryError::kOk) {
    return e;
  }
  bool changed = false;
  if (RegistryError e = change(tree, &changed); e != RegistryError::kOk || !changed) return e;
  return Replace(tree, loaded.mode, detail);
}

RegistryError HiveFile::Repair(RepairReport* report, std::string* detail) {
  *report = RepairReport{};
  int lockFd = -1;
  if (RegistryError e = LockForWriting(&lockFd, detail); e != RegistryError::kOk) return e;
  const Fd lock(lockFd);

  HiveKey tree;
  Loaded loaded;
  if (RegistryError e = LoadHive(file_, hive_, /*lenient=*/true, &tree, &loaded, detail);
      e != RegistryError::kOk) {
    return e;
  }
  if (!loaded.report.damaged) return RegistryError::kOk;  // nothing to do (or no file)
  report->repaired = true;
  report->fault = DamageDetail(file_, loaded.report);
  report->skippedLines = loaded.report.skippedLines;

  // The damaged file stays, byte for byte, under a name no other copy has:
  // "<file>.damaged-<n>", the lowest free n. A hard link cannot replace an
  // existing name, so no earlier copy is ever overwritten.
  for (unsigned n = 1;; ++n) {
    fs::path kept = file_;
    kept += ".damaged-" + std::to_string(n);
    if (::link(file_.c_str(), kept.c_str()) == 0) {
      report->keptCopy = kept;
      break;
    }
    if (errno != EEXIST) {
      *detail = SystemReason("cannot keep a copy of the damaged hive file as", kept, errno);
      return RegistryError::kIo;
    }
  }
  return Replace(tree, loaded.mode, detail);
}

}  // namespace tremmox::platform::registry_detail
