// Locked access to one hive file of a store: the shared lock and parse of a
// read, and the exclusive lock, read, change and atomic replace of a write.
// Internal to the registry store. Each call opens and closes its own lock
// file descriptor, so calls from different threads exclude each other like
// calls from different processes.
#ifndef TREMMOX_PLATFORM_REGISTRY_HIVE_FILE_H
#define TREMMOX_PLATFORM_REGISTRY_HIVE_FILE_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/registry/hive_tree.h"
#include "platform/registry/registry_store.h"

namespace tremmox::platform::registry_detail {

// Applies a change to the tree; sets *changed when the file must be written.
using HiveChange = std::function<RegistryError(HiveKey& root, bool* changed)>;

class HiveFile {
 public:
  HiveFile(const std::filesystem::path& root, Hive hive);

  // "<root>/<hive name>.reg", "<root>/<hive name>.lock".
  const std::filesystem::path& path() const { return file_; }
  const std::filesystem::path& lockPath() const { return lock_; }

  // Reads the hive under a shared lock into *tree. A store or file that does
  // not exist reads as an empty hive. kDamaged when the file does not parse
  // cleanly, *detail then saying "<file>:<line>:<column>: <what>"; kTooLong
  // when it is larger than kMaxHiveFileSize; kIo (with *detail) when it is
  // not a regular file or cannot be read. When the lock file cannot be created
  // (a read-only store) the file is read without the lock: writers replace
  // it by rename, so a reader still sees one whole version.
  // Blocks while a writer holds the lock.
  RegistryError Read(HiveKey* tree, std::string* detail) const;

  // Creates the root directory when missing, takes the exclusive lock, reads
  // the hive, applies `change` and, when it succeeds and reports a change,
  // writes the new text to a temporary file in the root, fsyncs it and
  // renames it over the hive file. Returns change's error unchanged (nothing
  // written); the errors of Read when the existing file cannot be read whole
  // (it is never replaced by a partial parse); kTooLong when the text would
  // exceed kMaxHiveFileSize; kIo (with *detail) when the directory, the lock
  // or a file cannot be made or written.
  // Blocks while another reader or writer holds the lock.
  RegistryError Modify(const HiveChange& change, std::string* detail);

  // Under the exclusive lock: when the hive file is damaged, keeps it as
  // "<file>.damaged-<n>" (the lowest n not taken; earlier copies stay) and
  // replaces it by the hive its readable lines describe. A file that is
  // sound, or missing, is left alone (report->repaired false). Errors as
  // Modify.
  RegistryError Repair(RepairReport* report, std::string* detail);

 private:
  RegistryError LockForWriting(int* lockFd, std::string* detail);
  // Writes the tree's text to a temporary file, fsyncs it and renames it
  // over the hive file. Called with the exclusive lock held.
  RegistryError Replace(const HiveKey& tree, mode_t mode, std::string* detail);

  std::filesystem::path root_;
  std::filesystem::path file_;
  std::filesystem::path lock_;
  Hive hive_;
};

}  // namespace tremmox::platform::registry_detail

#endif  // TREMMOX_PLATFORM_REGISTRY_HIVE_FILE_H
