/*
 * Runs the seat lock against real child processes, one holding and one waiting, in a temporary
 * runtime folder. The tests check the wait bound, release on exit and on kill, and where lock
 * files are placed.
 */
#include "platform/sync/seat_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <csignal>

namespace tremmox::platform {
namespace {

using namespace std::chrono_literals;

class SeatLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/seat-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Pointing XDG_RUNTIME_DIR at a fresh folder keeps each test's lock files apart and lets
    // TearDown remove them.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A child process that holds the lock of `seat` for `hold`, then exits.
  // Returns once the child holds it.
  pid_t HoldInChild(const char* seat, std::chrono::milliseconds hold) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      SeatLock lock;
      // The child writes one byte saying whether it got the lock, so the parent returns only after
      // the child holds it.
      const char ok = lock.Acquire(seat, 1s) ? 1 : 0;
      (void)!write(ready[1], &ok, 1);
      std::this_thread::sleep_for(hold);
      _exit(0);
    }
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    close(ready[0]);
    close(ready[1]);
    return child;
  }

  std::string dir_;
};

TEST_F(SeatLockTest, AnotherProcessHoldingTheSeatMakesTheWaitEndAtItsBound) {
  const pid_t child = HoldInChild("/dev/hidraw3", 3s);
  SeatLock lock;
  const auto start = std::chrono::steady_clock::now();
  // With the lock held for 3 s, a 200 ms bound must fail after at least 200 ms and well before the
  // holder lets go.
  EXPECT_FALSE(lock.Acquire("/dev/hidraw3", 200ms));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(lock.Error(), "another program is talking to the seat");
  // Another seat is not held.
  EXPECT_TRUE(lock.Acquire("/dev/hidraw4", 0ms));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(SeatLockTest, TheLockPassesWhenItsHolderEndsOrDies) {
  const pid_t child = HoldInChild("sim:seat-1", 300ms);
  SeatLock lock;
  // The holder exits after 300 ms, inside the 5 s wait, and its exit drops the flock.
  EXPECT_TRUE(lock.Acquire("sim:seat-1", 5s));
  waitpid(child, nullptr, 0);
  lock.Release();
  const pid_t killed = HoldInChild("sim:seat-1", 10s);
  // SIGKILL gives the child no chance to call Release; the kernel closes its descriptor and the
  // lock passes.
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  EXPECT_TRUE(lock.Acquire("sim:seat-1", 1s));
}

TEST_F(SeatLockTest, LockFilesStayInTheUsersDirectoryWhateverThePath) {
  const std::string path = SeatLock::LockPath("../../etc/x y\n");
  // '.', letters and '-' stay, while each '/', the space and the newline become '_'; "../../" thus
  // turns into ".._.._".
  EXPECT_EQ(path, dir_ + "/tremmox/seat-.._.._etc_x_y_.lock");
  EXPECT_NE(SeatLock::LockPath("/dev/hidraw1"), SeatLock::LockPath("/dev/hidraw2"));
}

}  // namespace
}  // namespace tremmox::platform
