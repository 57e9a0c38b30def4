#include "platform/seatshare/seat_share.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

namespace tremmox::platform {

namespace {

constexpr uint32_t kMagic = 0x54534852;  // "TSHR"
// Version 2 keeps, in the header's second word, how many slots from the
// first have ever been taken, so that the writer reads only those. Version
// 1 processes do not keep it and write 1 into the version word whenever
// they attach: a segment whose version word is not 2 is read whole.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kVersionWithoutSlotsUsed = 1;
// Byte of the file whose lock serialises Leave; slot i owns byte i.
constexpr off_t kLeaveByte = kShareSlots;
constexpr int kLeaveWaitMs = 100;

uint64_t PackLevels(const ZoneLevels& levels) {
  uint64_t packed = 0;
  for (int z = 0; z < kShareZones; ++z) packed |= uint64_t{levels[z]} << (8 * z);
  return packed;
}

ZoneLevels UnpackLevels(uint64_t packed) {
  ZoneLevels levels{};
  for (int z = 0; z < kShareZones; ++z) levels[z] = static_cast<uint8_t>(packed >> (8 * z));
  return levels;
}

uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// One byte-range lock of an open file description; F_SETLK when `wait` is
// false (answers false at once when another description holds it).
bool LockByte(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when process `pid` is one of this user's and is stopped (state T,
// or t under a debugger), as /proc/<pid>/stat tells. False when that cannot
// be read (the process is gone, or is not visible from this pid namespace):
// the caller then waits for the heartbeat to go stale. Allocates nothing.
bool ProcessStopped(uint32_t pid) {
  if (pid == 0) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char text[512];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  // "pid (name) S ...": the name may hold spaces and parentheses, so the
  // state follows the last ')'.
  const char* paren = std::strrchr(text, ')');
  if (paren == nullptr || paren[1] != ' ') return false;
  return paren[2] == 'T' || paren[2] == 't';
}

}  // namespace

struct SeatShare::Segment {
  struct Slot {
    std::atomic<uint32_t> pid;
    std::atomic<uint32_t> reserved;
    std::atomic<uint64_t> heartbeatMs;  // 0: unused
    std::atomic<uint64_t> levels;       // six zone bytes, zone 1 lowest
  };
  std::atomic<uint32_t> magic;
  uint32_t version;  // written by version 1 processes without an atomic
  std::atomic<uint32_t> writer;  // slot + 1; 0: none
  std::atomic<uint32_t> slotsUsed;  // 1 + the highest slot ever taken
  std::atomic<uint64_t> lastSent;
  Slot slots[kShareSlots];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "segment fields must be lock-free");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "segment fields must be lock-free");

std::string SeatShareFolder() {
  for (const char* name : {"TREMMOX_SEATSHARE_DIR", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/dev/shm";
}

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

std::unique_ptr<SeatShare> SeatShare::Attach(const std::string& folder, std::string_view seatKey,
                                             uint32_t processId, uint64_t nowMs,
                                             std::string* why) {
  char name[96];
  std::snprintf(name, sizeof name, "/tremmox-seat-%u-%016llx", static_cast<unsigned>(geteuid()),
                static_cast<unsigned long long>(Fnv1a(seatKey)));
  const std::string path = folder + name;
  const auto fail = [&](const char* what) -> std::unique_ptr<SeatShare> {
    if (why != nullptr) *why = path + ": " + what + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return nullptr;
  };

  errno = 0;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open");
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    close(fd);
    errno = 0;
    return fail("not a private file of this user");
  }
  // Every process sizes it the same; a fresh file reads as all zero, which
  // is the empty segment.
  if (st.st_size != static_cast<off_t>(sizeof(Segment)) &&
      (st.st_size != 0 || ftruncate(fd, sizeof(Segment)) != 0)) {
    close(fd);
    return fail("has the wrong size");
  }
  void* map = mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return fail("cannot map");
  }
  auto* segment = static_cast<Segment*>(map);
  uint32_t magic = 0;
  if (!segment->magic.compare_exchange_strong(magic, kMagic) && magic != kMagic) {
    munmap(map, sizeof(Segment));
    close(fd);
    errno = 0;
    return fail("holds something else");
  }
  // A new segment (version word 0) is marked as one that counts its slots;
  // a version 1 process that attached first, or attaches later, leaves 1.
  uint32_t version = 0;
  std::atomic_ref<uint32_t>(segment->version).compare_exchange_strong(version, kVersion);

  // A slot is free when nobody holds its byte's lock: its last owner left or
  // died. Its old contents are cleared before its heartbeat is set.
  for (uint32_t i = 0; i < kShareSlots; ++i) {
    if (!LockByte(fd, static_cast<off_t>(i), F_WRLCK)) continue;
    Segment::Slot& s = segment->slots[i];
    // A dead writer's role does not pass with its slot: it is taken anew,
    // so that the taker knows it must send at once.
    uint32_t deadWriter = i + 1;
    segment->writer.compare_exchange_strong(deadWriter, 0);
    s.heartbeatMs.store(0);
    s.levels.store(0);
    s.pid.store(processId);
    // Counted before its heartbeat is set: a writer that sees the heartbeat
    // scans this far.
    uint32_t used = segment->slotsUsed.load();
    while (used < i + 1 && !segment->slotsUsed.compare_exchange_weak(used, i + 1)) {
    }
    s.heartbeatMs.store(nowMs == 0 ? 1 : nowMs);
    return std::unique_ptr<SeatShare>(new SeatShare(fd, segment, static_cast<int>(i), path, std::string(seatKey)));
  }
  munmap(map, sizeof(Segment));
  close(fd);
  errno = 0;
  return fail("has no free slot");
}

SeatShare::SeatShare(int fd, Segment* segment, int slot, std::string path, std::string key)
    : fd_(fd), segment_(segment), slot_(slot), path_(std::move(path)), key_(std::move(key)) {}

SeatShare::~SeatShare() {
  Leave(MonotonicMs());
  munmap(segment_, sizeof(Segment));
  close(fd_);  // drops every lock of this description
}

bool SeatShare::SlotLocked(uint32_t slot) const {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(slot);
  lock.l_len = 1;
  if (fcntl(fd_, F_OFD_GETLK, &lock) != 0) return true;  // cannot tell: trust the heartbeat
  return lock.l_type != F_UNLCK;
}

bool SeatShare::BeatCounts(uint32_t slot, uint64_t beat, uint64_t nowMs) const {
  if (beat == 0) return false;
  const uint64_t age = nowMs > beat ? nowMs - beat : 0;
  if (age <= kLateMs) return true;
  if (age > kStaleMs) return false;
  return SlotLocked(slot);
}

uint32_t SeatShare::SlotsToRead() const {
  if (std::atomic_ref<uint32_t>(segment_->version).load(std::memory_order_relaxed) != kVersion) {
    return kShareSlots;
  }
  return std::min(segment_->slotsUsed.load(std::memory_order_acquire), kShareSlots);
}

SeatShare::Role SeatShare::Publish(const ZoneLevels& own, uint64_t nowMs) {
  becameWriter_ = false;
  if (left_) return Role::kPublisher;
  Segment::Slot& mine = segment_->slots[slot_];
  mine.levels.store(PackLevels(own), std::memory_order_relaxed);
  mine.heartbeatMs.store(nowMs == 0 ? 1 : nowMs, std::memory_order_release);

  const uint32_t me = static_cast<uint32_t>(slot_) + 1;
  uint32_t writer = segment_->writer.load();
  if (writer == me) return Role::kWriter;
  bool take = writer == 0 || writer > kShareSlots;
  if (!take) {
    const uint32_t w = writer - 1;
    const uint64_t beat = segment_->slots[w].heartbeatMs.load(std::memory_order_acquire);
    const uint64_t age = beat == 0 ? kStaleMs + 1 : (nowMs > beat ? nowMs - beat : 0);
    // The writer's lock is asked at every tick (one system call): a writer
    // that died is replaced at the next tick of any other process. One whose
    // frame is overdue is replaced at once when its process is stopped, so
    // the seat misses at most the frame that was due.
    take = age > kWriterStaleMs || !SlotLocked(w) ||
           (age > kWriterDueMs && ProcessStopped(segment_->slots[w].pid.load()));
  }
  if (take && segment_->writer.compare_exchange_strong(writer, me)) {
    becameWriter_ = true;
    return Role::kWriter;
  }
  return Role::kPublisher;
}

bool SeatShare::MixOthers(ZoneLevels& levels, uint64_t nowMs) const {
  bool any = false;
  const uint32_t end = SlotsToRead();
  for (uint32_t i = 0; i < end; ++i) {
    // One acquire load tells an unused or resting slot (0) at once.
    const uint64_t beat = segment_->slots[i].heartbeatMs.load(std::memory_order_acquire);
    if (beat == 0 || static_cast<int>(i) == slot_ || !BeatCounts(i, beat, nowMs)) continue;
    any = true;
    const uint64_t other = segment_->slots[i].levels.load(std::memory_order_relaxed);
    for (int z = 0; z < kShareZones; ++z) {
      levels[z] = std::max(levels[z], static_cast<uint8_t>(other >> (8 * z)));
    }
  }
  return any;
}

void SeatShare::Rest() {
  if (left_) return;
  Segment::Slot& mine = segment_->slots[slot_];
  mine.levels.store(0, std::memory_order_relaxed);
  mine.heartbeatMs.store(0, std::memory_order_release);
  uint32_t me = static_cast<uint32_t>(slot_) + 1;
  segment_->writer.compare_exchange_strong(me, 0);
}

void SeatShare::RecordSent(const ZoneLevels& levels) {
  segment_->lastSent.store(PackLevels(levels), std::memory_order_relaxed);
}

ZoneLevels SeatShare::LastSent() const {
  return UnpackLevels(segment_->lastSent.load(std::memory_order_relaxed));
}

bool SeatShare::Leave(uint64_t nowMs) {
  if (left_) return false;
  left_ = true;
  // Bounded wait: a process stopped while it leaves must not hold this one.
  bool serialised = false;
  for (int waited = 0; waited < kLeaveWaitMs && !(serialised = LockByte(fd_, kLeaveByte, F_WRLCK));
       ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Segment::Slot& mine = segment_->slots[slot_];
  mine.levels.store(0);
  mine.heartbeatMs.store(0);
  mine.pid.store(0);
  uint32_t me = static_cast<uint32_t>(slot_) + 1;
  segment_->writer.compare_exchange_strong(me, 0);
  LockByte(fd_, static_cast<off_t>(slot_), F_UNLCK);
  // Here only a fresh slot of a live owner counts: it ticks again within a
  // period and, finding no writer, takes the role and the silencing.
  bool others = false;
  const uint32_t end = SlotsToRead();
  for (uint32_t i = 0; i < end && !others; ++i) {
    if (static_cast<int>(i) == slot_) continue;
    const uint64_t beat = segment_->slots[i].heartbeatMs.load(std::memory_order_acquire);
    others = beat != 0 && (nowMs <= beat || nowMs - beat <= kLateMs) && SlotLocked(i);
  }
  if (serialised) LockByte(fd_, kLeaveByte, F_UNLCK);
  return others;
}

}  // namespace tremmox::platform
