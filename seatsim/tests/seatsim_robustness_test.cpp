// Bad input on the socket and a simulator that dies or stops: the daemon
// keeps serving its other clients, and clients fail within their time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "device/frame_cipher.h"
#include "seatsim/protocol/seatsim_protocol.h"
#include "seatsim/tests/sim_process.h"

namespace tremmox::seatsim::testing {
namespace {

namespace proto = protocol;

std::vector<uint8_t> Message(uint16_t op, uint32_t seq, std::vector<uint8_t> payload) {
  std::vector<uint8_t> m;
  proto::BeginRequest(&m, static_cast<proto::Op>(op), seq);
  m.insert(m.end(), payload.begin(), payload.end());
  proto::EndMessage(&m);
  return m;
}

struct Answer {
  uint16_t op = 0;
  uint32_t seq = 0;
  int32_t error = -1;
};

Answer Receive(Connection& conn) {
  std::vector<uint8_t> body;
  Answer a;
  if (conn.ReceiveBody(&body) != 0) return a;
  proto::Header h;
  std::span<const uint8_t> payload;
  if (!proto::ParseBody(body, &h, &payload)) return a;
  return {h.op, h.seq, h.error};
}

class RobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start({}));
    seat_ = sim_.OpenSeat("seat0", 300);
    ASSERT_NE(seat_, nullptr);
  }

  // The session opened before the bad client still works.
  void ExpectSeatServed() {
    uint32_t taken = 0;
    EXPECT_EQ(seat_->Write(device::EncipherFrame({0, 9, 9, 9, 9, 9, 9, 0, 0}), &taken), 0);
    EXPECT_EQ(taken, 9u);
  }

  SimProcess sim_;
  std::unique_ptr<SeatHandle> seat_;
};

// Malformed messages get EBADMSG on the same connection, which goes on.
TEST_F(RobustnessTest, MalformedMessagesAnsweredAndConnectionGoesOn) {
  std::unique_ptr<Connection> bad;
  ASSERT_EQ(Connection::Connect(sim_.socket(), 1000, &bad), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    uint16_t op;
  };
  const auto op = [](proto::Op o) { return static_cast<uint16_t>(o); };
  const Case cases[] = {
      {"unknown op", Message(999, 5, {}), 999},
      {"reply bit from a client", Message(op(proto::Op::kListSeats) | proto::kReplyBit, 5, {1, 2, 3, 4}),
       op(proto::Op::kListSeats)},
      {"list with trailing bytes", Message(op(proto::Op::kListSeats), 5, {1}), op(proto::Op::kListSeats)},
      {"text longer than its message", Message(op(proto::Op::kOpen), 5, {50, 0, 'a'}), op(proto::Op::kOpen)},
      {"write outside a session", Message(op(proto::Op::kWrite), 5, {1, 0, 0}), op(proto::Op::kWrite)},
      {"fault number out of range", Message(op(proto::Op::kSetFault), 5, {5, 0, 's', 'e', 'a', 't', '0', 99, 1, 0, 0, 0, 0}),
       op(proto::Op::kSetFault)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(bad->SendRaw(c.message), 0);
    const Answer a = Receive(*bad);
    EXPECT_EQ(a.op, c.op | proto::kReplyBit);
    EXPECT_EQ(a.seq, 5u);
    EXPECT_NE(a.error, 0);
    ExpectSeatServed();
  }
  // Still a working connection.
  std::vector<uint8_t> reply;
  EXPECT_EQ(bad->Call(proto::Op::kListSeats, {}, &reply), 0);
}

// A message announced longer than the limit is answered with EMSGSIZE and
// that connection is closed; everyone else is served throughout.
TEST_F(RobustnessTest, OversizeMessageAnsweredThenConnectionClosed) {
  std::unique_ptr<Connection> bad;
  ASSERT_EQ(Connection::Connect(sim_.socket(), 1000, &bad), 0);
  const uint32_t announced = proto::kMaxBody + 1;
  std::vector<uint8_t> head = {static_cast<uint8_t>(announced), static_cast<uint8_t>(announced >> 8),
                               static_cast<uint8_t>(announced >> 16), static_cast<uint8_t>(announced >> 24),
                               static_cast<uint8_t>(proto::Op::kListSeats), 0, 7, 0, 0, 0};
  head.resize(8192, 0xEE);  // and a good part of that body behind it
  ASSERT_EQ(bad->SendRaw(head), 0);
  const Answer a = Receive(*bad);
  EXPECT_EQ(a.error, EMSGSIZE);
  EXPECT_EQ(a.seq, 7u);
  std::vector<uint8_t> body;
  EXPECT_EQ(bad->ReceiveBody(&body), ENODEV);  // closed after the answer
  ExpectSeatServed();

  // The client library refuses to send such a message at all.
  std::unique_ptr<Connection> good;
  ASSERT_EQ(Connection::Connect(sim_.socket(), 1000, &good), 0);
  std::vector<uint8_t> reply;
  EXPECT_EQ(good->Call(proto::Op::kListSeats, std::vector<uint8_t>(proto::kMaxBody, 0), &reply), EMSGSIZE);
  EXPECT_EQ(good->Call(proto::Op::kListSeats, {}, &reply), 0);
}

// A client that sends half a message and stalls holds up no one.
TEST_F(RobustnessTest, HalfMessageDoesNotBlockOthers) {
  std::unique_ptr<Connection> slow;
  ASSERT_EQ(Connection::Connect(sim_.socket(), 1000, &slow), 0);
  const std::vector<uint8_t> whole = Message(static_cast<uint16_t>(proto::Op::kListSeats), 3, {});
  ASSERT_EQ(slow->SendRaw(std::span(whole).first(5)), 0);
  ExpectSeatServed();
  ASSERT_EQ(slow->SendRaw(std::span(whole).subspan(5)), 0);
  const Answer a = Receive(*slow);
  EXPECT_EQ(a.error, 0);
  EXPECT_EQ(a.seq, 3u);
}

TEST_F(RobustnessTest, KilledSimulatorGivesFailuresWithinTimeOut) {
  std::unique_ptr<PlugWatcher> watcher;
  ASSERT_EQ(PlugWatcher::Start(sim_.socket(), 300, &watcher), 0);
  sim_.Signal(SIGKILL);
  sim_.Wait();
  const int64_t start = NowNs();
  uint32_t taken = 0;
  EXPECT_EQ(seat_->Write(device::EncipherFrame({}), &taken), ENODEV);
  Attributes a;
  EXPECT_EQ(seat_->GetAttributes(&a), ENODEV);
  EXPECT_LT((NowNs() - start) / 1'000'000, 300);
  PlugEvent e;
  EXPECT_FALSE(NextEvent(*watcher, 300, &e));
  EXPECT_EQ(watcher->Next(&e), ENODEV);
  std::unique_ptr<ControlClient> c;
  EXPECT_NE(ControlClient::Connect(sim_.socket(), 300, &c), 0);
}

TEST_F(RobustnessTest, StoppedSimulatorGivesTimeOutNotHang) {
  sim_.Signal(SIGSTOP);
  const int64_t start = NowNs();
  std::u16string text = u"untouched";
  EXPECT_EQ(seat_->GetIndexedString(5, &text), ETIMEDOUT);
  const int64_t elapsed_ms = (NowNs() - start) / 1'000'000;
  EXPECT_GE(elapsed_ms, 290);
  EXPECT_LT(elapsed_ms, 1500);  // bounded, with room for a loaded machine
  EXPECT_EQ(text, u"untouched");
  sim_.Signal(SIGCONT);
  // The late answer to the timed-out call (same operation, string 5) comes
  // first; it is recognised by its sequence number and dropped.
  ASSERT_EQ(seat_->GetIndexedString(6, &text), 0);
  EXPECT_EQ(text, u"000001");
}

TEST_F(RobustnessTest, TermStopsCleanlyAndRemovesSocket) {
  sim_.Signal(SIGTERM);
  const int status = sim_.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st{};
  EXPECT_NE(lstat(sim_.socket().c_str(), &st), 0);
  uint32_t taken = 0;
  EXPECT_EQ(seat_->Write(device::EncipherFrame({}), &taken), ENODEV);
}

TEST_F(RobustnessTest, SecondSimulatorOnSameSocketRefusedAndStaleSocketReplaced) {
  // Same socket as the running one: refused, the first keeps serving.
  pid_t pid = -1;
  {
    std::string bin = TREMMOX_SEATSIM_BINARY;
    std::string sock = sim_.socket();
    char* argv[] = {bin.data(), const_cast<char*>("--socket"), sock.data(), const_cast<char*>("--no-view"),
                    const_cast<char*>("--quiet"), nullptr};
    pid = fork();
    if (pid == 0) {
      execv(argv[0], argv);
      _exit(127);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ExpectSeatServed();

  // A socket file left by a killed simulator is taken over.
  sim_.Signal(SIGKILL);
  sim_.Wait();
  struct stat st{};
  ASSERT_EQ(lstat(sim_.socket().c_str(), &st), 0);
  ASSERT_TRUE(sim_.Start({}));
  EXPECT_NE(sim_.OpenSeat("seat0"), nullptr);
}

TEST(SocketPathTest, FollowsEnvironmentInOrder) {
  struct Case {
    const char* socket;
    const char* runtime;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/y.sock", "/run/user/5", "/x/y.sock"},
      {"", "/run/user/5", "/run/user/5/tremmox-seatsim.sock"},
      {nullptr, nullptr, "/tmp/tremmox-seatsim-" + std::to_string(getuid()) + ".sock"},
      {nullptr, "", "/tmp/tremmox-seatsim-" + std::to_string(getuid()) + ".sock"},
  };
  const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_runtime = old_runtime ? old_runtime : "";
  for (const Case& c : cases) {
    c.socket ? setenv("TREMMOX_SEATSIM_SOCKET", c.socket, 1) : unsetenv("TREMMOX_SEATSIM_SOCKET");
    c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DefaultSocketPath(), c.expected);
  }
  unsetenv("TREMMOX_SEATSIM_SOCKET");
  old_runtime ? setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tremmox::seatsim::testing
