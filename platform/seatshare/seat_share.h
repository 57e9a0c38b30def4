// SeatShare: the processes of one user that play on one seat, met in a small
// shared segment, so that exactly one of them writes frames and the seat gets
// the largest amplitude of each zone over all of them.
//
// The segment is one file per seat and per user (mode 0600, owned by the
// user, refused otherwise) in the user's runtime folder. It holds a header
// (which slot writes, the zone levels the seat received last, how many
// slots have ever been taken, so that the writer reads only those) and 64
// slots;
// each process that plays on the seat holds one slot: its process id, a
// heartbeat (the monotonic clock, in milliseconds, of its last tick) and its
// six zone levels, gains applied. Every field is one lock-free atomic, so a
// reader never sees half a write and nobody ever waits for another process.
//
// Liveness. A process owns its slot by an open-file-description lock on the
// slot's byte of the segment file, which the kernel drops when the process
// ends however it ends. A slot counts while its heartbeat is fresh
// (kLateMs); a late one counts only while its lock is held (so a killed
// process stops counting at the first check after kLateMs), and a slot
// late by more than kStaleMs (a stopped process) never counts.
//
// The writer's role is the slot number in the header, taken by
// compare-and-swap: by the first process that finds no writer, or from a
// writer that died (its lock, asked at every tick of the others, is gone),
// or from one that is stopped (its frame is overdue and the kernel reports
// its process stopped), or from one late by more than kWriterStaleMs
// (whatever the reason: a stopped process the kernel cannot be asked about,
// e.g. in another pid namespace). A writer
// that finds the role taken from it (it was stopped, then continued) simply
// publishes from then on. No daemon, no blocking call in a tick: a tick costs
// a few atomic operations per slot, plus one lock query per late slot, and
// one read of the writer's /proc/<pid>/stat only while its frame is overdue.
//
// Thread rules: one SeatShare is used by one thread at a time (in the engine,
// under its device lock). Several SeatShare objects, in one process or in
// many, may use one segment at once.
#ifndef TREMMOX_PLATFORM_SEATSHARE_SEAT_SHARE_H
#define TREMMOX_PLATFORM_SEATSHARE_SEAT_SHARE_H

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tremmox::platform {

constexpr int kShareZones = 6;
using ZoneLevels = std::array<uint8_t, kShareZones>;

constexpr uint32_t kShareSlots = 64;
// A heartbeat older than this is late: the slot counts only while its owner
// is alive (its lock held). A little more than one 14 ms tick.
constexpr uint64_t kLateMs = 20;
// A heartbeat older than this never counts (a stopped process).
constexpr uint64_t kStaleMs = 80;
// A writer whose heartbeat is older than this loses its role, alive or not.
constexpr uint64_t kWriterStaleMs = 32;
// A writer's next frame is due this long after its heartbeat (one tick).
// A writer whose heartbeat is older than this while its process is stopped
// (SIGSTOP, or halted by a debugger) loses its role at once; one that is
// only late (a loaded machine, a slow write) keeps it until kWriterStaleMs.
constexpr uint64_t kWriterDueMs = 14;

// The folder of the segments: TREMMOX_SEATSHARE_DIR when set, else
// XDG_RUNTIME_DIR when set, else /dev/shm.
std::string SeatShareFolder();

// The monotonic clock in milliseconds, the same for every process.
uint64_t MonotonicMs();

class SeatShare {
 public:
  enum class Role { kPublisher, kWriter };

  // Opens (creating when needed) the segment of `seatKey` for the calling
  // user in `folder` and takes a free slot. Null, with the reason in *why,
  // when the file cannot be opened or mapped, is not the user's own regular
  // file of mode 0600, holds something else, or has no free slot.
  static std::unique_ptr<SeatShare> Attach(const std::string& folder, std::string_view seatKey,
                                           uint32_t processId, uint64_t nowMs, std::string* why);
  // Leaves (as Leave does) unless that was done, then unmaps and closes.
  ~SeatShare();
  SeatShare(const SeatShare&) = delete;
  SeatShare& operator=(const SeatShare&) = delete;

  // One tick: publishes `own` with the heartbeat `nowMs`, then settles the
  // writer's role. Answers the role for this tick; becameWriter() tells
  // whether the role was just taken.
  Role Publish(const ZoneLevels& own, uint64_t nowMs);
  bool becameWriter() const { return becameWriter_; }

  // For the writer: raises `levels` to the largest level of each zone over
  // the other slots that count at `nowMs`. True when any other slot counts.
  bool MixOthers(ZoneLevels& levels, uint64_t nowMs) const;

  // For a process with nothing to play and nothing left to send, before it
  // stops ticking for a while: gives the writer's role up, if it held it, so
  // that a process that starts playing takes it at its own next tick, and
  // stops counting (its heartbeat cleared; it keeps its slot and lock), so
  // that the last player to leave silences the seat itself instead of
  // leaving it to a process that is not ticking. The next Publish counts
  // again.
  void Rest();
  // What the seat received last, as the writers recorded it.
  void RecordSent(const ZoneLevels& levels);
  ZoneLevels LastSent() const;

  // Gives up the slot and the role. Serialised with the Leave of every other
  // process on this segment (by a lock on a byte of its own, waited for at
  // most 100 ms), so that of processes leaving together the last one learns
  // it is the last: true when another slot still counts, that is, when the
  // seat is someone else's to silence. Idempotent (later calls answer false).
  bool Leave(uint64_t nowMs);

  int slot() const { return slot_; }
  const std::string& key() const { return key_; }
  const std::string& path() const { return path_; }

 private:
  struct Segment;
  SeatShare(int fd, Segment* segment, int slot, std::string path, std::string key);
  // Whether `slot`, whose heartbeat `beat` was just read, counts at `nowMs`.
  bool BeatCounts(uint32_t slot, uint64_t beat, uint64_t nowMs) const;
  // How many slots, from the first, may be in use: those ever taken, or all
  // of them in a segment that a version 1 process shares.
  uint32_t SlotsToRead() const;
  bool SlotLocked(uint32_t slot) const;

  int fd_;
  Segment* segment_;
  int slot_;
  std::string path_;
  std::string key_;
  bool left_ = false;
  bool becameWriter_ = false;
};

}  // namespace tremmox::platform

#endif  // TREMMOX_PLATFORM_SEATSHARE_SEAT_SHARE_H
