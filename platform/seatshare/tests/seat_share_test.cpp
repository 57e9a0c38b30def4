// The shared segment of one seat: the writer's role, the mix of the other
// slots, and how dead, stopped and leaving processes stop counting. Time is
// driven: every call takes its "now". Processes that die are real children.
#include "platform/seatshare/seat_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/activation/tests/scoped_environment.h"

namespace tremmox::platform {
namespace {

using Role = SeatShare::Role;

class SeatShareTest : public ::testing::Test {
 protected:
  std::unique_ptr<SeatShare> Attach(uint64_t now, std::string_view key = "seat-A",
                                    uint32_t pid = 100) {
    std::string why;
    auto share = SeatShare::Attach(folder_, key, pid, now, &why);
    EXPECT_NE(share, nullptr) << why;
    return share;
  }

  // A child process attaches, publishes `levels` at `now` (taking the role
  // when free) and is killed without leaving. Answers when it is gone.
  void ChildPublishesThenDies(const ZoneLevels& levels, uint64_t now) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto share = SeatShare::Attach(folder_, "seat-A", 4242, now, nullptr);
      if (share) share->Publish(levels, now);
      raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  tremmox::testing::ScopedTempDir dir_;
  const std::string folder_ = dir_.path().string();
};

TEST_F(SeatShareTest, TheFirstWritesAndTheWriterMixesTheLargestLevelPerZone) {
  auto a = Attach(1000), b = Attach(1000), c = Attach(1000);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->path(), b->path());
  EXPECT_EQ(a->Publish({10, 0, 0, 0, 0, 0}, 1000), Role::kWriter);
  EXPECT_TRUE(a->becameWriter());
  EXPECT_EQ(b->Publish({0, 200, 30, 0, 0, 0}, 1001), Role::kPublisher);
  EXPECT_EQ(c->Publish({50, 100, 40, 0, 0, 7}, 1002), Role::kPublisher);
  EXPECT_EQ(a->Publish({10, 0, 0, 0, 0, 0}, 1014), Role::kWriter);
  EXPECT_FALSE(a->becameWriter());

  ZoneLevels mix{10, 0, 0, 0, 0, 0};
  EXPECT_TRUE(a->MixOthers(mix, 1014));
  EXPECT_EQ(mix, (ZoneLevels{50, 200, 40, 0, 0, 7}));

  // Another seat is another segment, with a writer of its own.
  auto other = Attach(1000, "seat-B");
  ASSERT_TRUE(other);
  EXPECT_NE(other->path(), a->path());
  EXPECT_EQ(other->Publish({1, 1, 1, 1, 1, 1}, 1014), Role::kWriter);
  ZoneLevels alone{};
  EXPECT_FALSE(other->MixOthers(alone, 1014));
  EXPECT_EQ(alone, ZoneLevels{});
}

TEST_F(SeatShareTest, TheSegmentIsThePrivateFileOfItsUser) {
  auto a = Attach(1000);
  ASSERT_TRUE(a);
  struct stat st {};
  ASSERT_EQ(stat(a->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_NE(a->path().find("-" + std::to_string(geteuid()) + "-"), std::string::npos);

  // A file others may read, or a link planted in its place, is refused.
  auto first = SeatShare::Attach(folder_, "loose", 1, 1, nullptr);
  ASSERT_TRUE(first);
  const std::string loose = first->path();
  first.reset();
  ASSERT_EQ(chmod(loose.c_str(), 0644), 0);
  std::string why;
  EXPECT_EQ(SeatShare::Attach(folder_, "loose", 1, 1, &why), nullptr);
  EXPECT_NE(why.find("not a private file"), std::string::npos) << why;

  const std::string target = folder_ + "/target";
  ASSERT_EQ(close(::open(target.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  auto probe = SeatShare::Attach(folder_, "linked", 1, 1, nullptr);
  ASSERT_TRUE(probe);
  const std::string linked = probe->path();
  probe.reset();
  ASSERT_EQ(unlink(linked.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
  EXPECT_EQ(SeatShare::Attach(folder_, "linked", 1, 1, &why), nullptr);
}

TEST_F(SeatShareTest, ALateSlotCountsWhileItsOwnerLivesAndAStaleOneNever) {
  auto writer = Attach(1000), stopped = Attach(1000);
  ASSERT_TRUE(writer && stopped);
  ASSERT_EQ(writer->Publish({}, 1000), Role::kWriter);
  stopped->Publish({0, 0, 0, 0, 90, 0}, 1000);  // then it ticks no more
  struct Case {
    uint64_t now;
    uint8_t zone5;
  };
  for (const Case& c : {Case{1000 + kLateMs, 90}, Case{1000 + kLateMs + 1, 90},
                        Case{1000 + kStaleMs, 90}, Case{1000 + kStaleMs + 1, 0}}) {
    writer->Publish({}, c.now);
    ZoneLevels mix{};
    writer->MixOthers(mix, c.now);
    EXPECT_EQ(mix[4], c.zone5) << "at +" << c.now - 1000 << " ms";
  }
}

TEST_F(SeatShareTest, AKilledPublisherStopsCountingAtTheFirstLateCheck) {
  auto writer = Attach(1000);
  ASSERT_TRUE(writer);
  ASSERT_EQ(writer->Publish({}, 1000), Role::kWriter);
  ChildPublishesThenDies({0, 0, 120, 0, 0, 0}, 1000);
  ZoneLevels mix{};
  writer->MixOthers(mix, 1000 + kLateMs);
  EXPECT_EQ(mix[2], 120) << "a fresh heartbeat counts without asking the kernel";
  mix = {};
  EXPECT_FALSE(writer->MixOthers(mix, 1000 + kLateMs + 1));
  EXPECT_EQ(mix[2], 0);
  // Its slot is free for the next process.
  std::vector<std::unique_ptr<SeatShare>> more;
  for (uint32_t i = 1; i < kShareSlots; ++i) more.push_back(Attach(1001));
  for (const auto& s : more) ASSERT_TRUE(s);
  EXPECT_EQ(SeatShare::Attach(folder_, "seat-A", 1, 1001, nullptr), nullptr) << "all 64 taken";
}

TEST_F(SeatShareTest, TheRoleMovesFromADeadWriterAtOnceAndFromAStoppedOneWhenStale) {
  auto next = Attach(1000);
  ASSERT_TRUE(next);
  ChildPublishesThenDies({0, 0, 0, 0, 0, 0}, 1000);  // the child took the role
  EXPECT_EQ(next->Publish({}, 1001), Role::kWriter) << "its lock went with it";
  EXPECT_TRUE(next->becameWriter());

  // Alive but stopped: the role goes after kWriterStaleMs; when the old
  // writer runs again it finds itself a publisher.
  ASSERT_EQ(next->Publish({}, 1021), Role::kWriter);
  auto other = Attach(1021);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Publish({}, 1021 + kWriterStaleMs), Role::kPublisher);
  EXPECT_EQ(other->Publish({}, 1021 + kWriterStaleMs + 1), Role::kWriter);
  EXPECT_EQ(next->Publish({}, 1060), Role::kPublisher);
}

// A writer whose frame is overdue loses its role at once when its process
// is stopped, and keeps it until kWriterStaleMs when it is only late (here
// asleep, as a writer whose tick waits for the processor or the seat).
TEST_F(SeatShareTest, AStoppedWriterLosesTheRoleOnceItsFrameIsDueALateOneWhenStale) {
  struct Case {
    const char* name;
    bool stopped;
    uint64_t takenAfterMs;
  };
  const Case cases[] = {{"stopped", true, kWriterDueMs + 1}, {"late", false, kWriterStaleMs + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("seat-") + c.name;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto share = SeatShare::Attach(folder_, key, static_cast<uint32_t>(getpid()), 1000, nullptr);
      const bool writes = share && share->Publish({}, 1000) == Role::kWriter;
      if (write(ready[1], writes ? "w" : "p", 1) != 1) _exit(1);
      if (c.stopped) raise(SIGSTOP);
      for (;;) pause();
    }
    close(ready[1]);
    char role = 0;
    ASSERT_EQ(read(ready[0], &role, 1), 1);
    close(ready[0]);
    ASSERT_EQ(role, 'w');
    if (c.stopped) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status));
    }

    auto next = Attach(1000, key);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Publish({}, 1000 + c.takenAfterMs - 1), Role::kPublisher);
    EXPECT_EQ(next->Publish({}, 1000 + c.takenAfterMs), Role::kWriter);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
  }
}

// The writer reads only the slots ever taken: one taken late, after the
// slots before it were given back, still counts; and a segment that a
// process of the first version also uses (it writes 1 into the version word
// and keeps no count of slots) is read whole.
TEST_F(SeatShareTest, TheWriterReadsEverySlotThatMayBeInUse) {
  for (const bool firstVersionJoined : {false, true}) {
    SCOPED_TRACE(firstVersionJoined ? "a first-version process joined" : "current version only");
    const std::string key = firstVersionJoined ? "seat-v1" : "seat-v2";
    auto writer = Attach(1000, key);
    std::vector<std::unique_ptr<SeatShare>> gone;
    for (int i = 0; i < 4; ++i) gone.push_back(Attach(1000, key));
    auto last = Attach(1000, key);
    ASSERT_TRUE(writer && last);
    ASSERT_EQ(last->slot(), 5);
    for (auto& g : gone) g->Leave(1000);
    if (firstVersionJoined) {
      // What a first-version process leaves in the header: version 1, and
      // no count of slots.
      const int fd = open(writer->path().c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      const uint32_t one = 1, none = 0;
      ASSERT_EQ(pwrite(fd, &one, sizeof one, 4), static_cast<ssize_t>(sizeof one));
      ASSERT_EQ(pwrite(fd, &none, sizeof none, 12), static_cast<ssize_t>(sizeof none));
      close(fd);
    }
    ASSERT_EQ(writer->Publish({}, 1000), Role::kWriter);
    last->Publish({0, 0, 0, 0, 0, 77}, 1000);
    ZoneLevels mix{};
    EXPECT_TRUE(writer->MixOthers(mix, 1005));
    EXPECT_EQ(mix[5], 77);
  }
}

TEST_F(SeatShareTest, TheSlotOfADeadWriterComesWithoutItsRole) {
  ChildPublishesThenDies({9, 9, 9, 9, 9, 9}, 1000);
  auto next = Attach(1001);  // takes the freed slot
  ASSERT_TRUE(next);
  EXPECT_EQ(next->slot(), 0);
  EXPECT_EQ(next->Publish({}, 1001), Role::kWriter);
  EXPECT_TRUE(next->becameWriter()) << "so that it sends at once";
}

TEST_F(SeatShareTest, OfProcessesLeavingTheLastLearnsItMustSilence) {
  auto a = Attach(1000), b = Attach(1000);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Publish({5, 5, 5, 5, 5, 5}, 1000), Role::kWriter);
  b->Publish({}, 1000);
  a->RecordSent({5, 5, 5, 5, 5, 5});
  EXPECT_TRUE(a->Leave(1005)) << "b still ticks";
  EXPECT_FALSE(a->Leave(1005)) << "a second leave is nothing";
  EXPECT_EQ(b->LastSent(), (ZoneLevels{5, 5, 5, 5, 5, 5}));
  EXPECT_EQ(b->Publish({}, 1014), Role::kWriter) << "the role was given up";
  EXPECT_FALSE(b->Leave(1014));
}

}  // namespace
}  // namespace tremmox::platform
