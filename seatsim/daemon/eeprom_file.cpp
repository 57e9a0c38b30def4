/*
 * Loads and stores a seat's parameter block as a raw file. LoadEeprom accepts a file only when its
 * size matches and resealing it with SealBlock leaves it unchanged. SaveEeprom writes `path.tmp`,
 * fsyncs and closes it, then renames it over `path`; the temporary is unlinked on each failure
 * path.
 */
#include "seatsim/daemon/eeprom_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "seatsim/daemon/param_device.h"

namespace tremmox::seatsim {

bool LoadEeprom(const std::string& path, size_t length, std::vector<uint8_t>* block,
                std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "missing";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != length) {
    *error = "holds " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(length);
    return false;
  }
  // Resealing a copy and comparing checks the CRC in bytes 0 and 1 without a separate checker;
  // with length below 2 SealBlock changes nothing, so such a file passes.
  std::vector<uint8_t> sealed = bytes;
  SealBlock(&sealed);
  if (sealed != bytes) {
    *error = "CRC does not match";
    return false;
  }
  *block = std::move(bytes);
  return true;
}

std::string SaveEeprom(const std::string& path, const std::vector<uint8_t>& block) {
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return tmp + ": " + std::strerror(errno);
  size_t done = 0;
  while (done < block.size()) {
    const ssize_t n = write(fd, block.data() + done, block.size() - done);
    // Writes interrupted by a signal are retried; a zero-byte write counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string err = tmp + ": " + std::strerror(errno);
      close(fd);
      unlink(tmp.c_str());
      return err;
    }
    done += static_cast<size_t>(n);
  }
  // fsync's errno is saved before close can overwrite it; the error reported is fsync's when it
  // failed, otherwise close's.
  const bool synced = fsync(fd) == 0;
  const int sync_errno = errno;
  if (close(fd) != 0 || !synced) {
    const std::string err = tmp + ": " + std::strerror(synced ? errno : sync_errno);
    unlink(tmp.c_str());
    return err;
  }
  // rename replaces the target in one step only within one filesystem, which is why the temporary
  // sits beside it.
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string err = path + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return err;
  }
  return {};
}

}  // namespace tremmox::seatsim
