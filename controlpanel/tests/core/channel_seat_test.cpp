// The seat worker behind SeatChannel against a simulated seat: the calling
// (window) thread never waits for the seat, every operation ends with its
// outcome, and the link recovers and follows restarts by itself.

#include <memory>

#include "controlpanel/core/seat_channel.h"
#include "controlpanel/tests/common/event_loop_gap.h"
#include "controlpanel/tests/core/panel_harness.h"

namespace tremmox::panel::testing {
namespace {

struct Outcome {
  bool seen = false;
  SeatOperation operation = SeatOperation::kApply;
  bool stored = false;
  QString text;
  QString cause;
};

class PanelChannelSeat : public PanelHarness {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // Debian's Qt is not built for ThreadSanitizer: the queued events that
    // carry every request and result between the threads pass through
    // Qt's own locks, which it cannot see, so each shows as a race.
    GTEST_SKIP() << "Qt's event queue is not instrumented for ThreadSanitizer";
#endif
  }
  void TearDown() override {
    channel_.reset();
    PanelHarness::TearDown();
  }

  // Starts the simulator and a channel; waits for the seat to be read.
  void StartChannel(const std::string& seat, bool wait_ready = true) {
    StartSimulator({seat});
    if (HasFatalFailure()) return;
    channel_ = std::make_unique<SeatChannel>(false);
    QObject::connect(channel_.get(), &SeatChannel::operationFinished,
                     [this](SeatOperation op, bool stored, const QString& text, const QString& cause) {
                       outcome_ = {true, op, stored, text, cause};
                     });
    QObject::connect(channel_.get(), &SeatChannel::phaseChanged,
                     [this](LinkPhase p) { phases_.push_back(p); });
    if (wait_ready) {
      ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kReady; }, 8000))
          << channel_->Controls().status.toStdString();
    }
  }

  void SetFault(const char* name, uint32_t count = 0) {
    seatsim::FaultSetting fault;
    fault.fault = *seatsim::protocol::FaultFromName(name);
    fault.count = count;
    Control([&](seatsim::ControlClient& control) { return control.SetFault("seat", fault); });
  }

  // Runs the loop until the operation's outcome came, recording the longest
  // gap between two turns of this thread's event loop (a 5 ms timer).
  qint64 LongestGapUntilOutcome(int timeout_ms) {
    test_support::EventLoopGap gap;
    EXPECT_TRUE(WaitFor([this] { return outcome_.seen; }, timeout_ms));
    return gap.Longest();
  }

  ParamValues Edited() const { return channel_->Data().cdsTMXParams.Values(); }

  std::unique_ptr<SeatChannel> channel_;
  Outcome outcome_;
  std::vector<LinkPhase> phases_;
};

TEST_F(PanelChannelSeat, ApplyReportsStoredOrNotAndTheCallerNeverWaitsForAStalledSeat) {
  StartChannel("name=seat");
  if (HasFatalFailure()) return;
  ParamValues edited = Edited();
  edited.ATT = 123;
  channel_->Apply(edited);
  LongestGapUntilOutcome(5000);
  EXPECT_TRUE(outcome_.stored);
  EXPECT_EQ(outcome_.text, QStringLiteral("Stored in the seat."));
  EXPECT_EQ(State("seat").block.at(4), 123);
  EXPECT_EQ(channel_->Data().cdsTMXParams.Field(u"ATT"), 123);

  // A stalled seat: each transfer waits for the module's 1 s bound, on the
  // worker; this thread keeps turning.
  SetFault("stall");
  outcome_ = {};
  edited.ATT = 124;
  channel_->Apply(edited);
  const qint64 gap = LongestGapUntilOutcome(8000);
  EXPECT_FALSE(outcome_.stored);
  EXPECT_EQ(outcome_.operation, SeatOperation::kApply);
  EXPECT_EQ(outcome_.text, QStringLiteral("Not stored: the seat did not answer."));
  EXPECT_FALSE(outcome_.cause.isEmpty());
  EXPECT_LE(gap, 50);

  outcome_ = {};
  channel_->Test(edited);
  EXPECT_LE(LongestGapUntilOutcome(8000), 50);
  EXPECT_EQ(outcome_.operation, SeatOperation::kTest);
  EXPECT_FALSE(outcome_.stored);
}

TEST_F(PanelChannelSeat, AReadThatKeepsFailingIsRetriedByItselfUntilTheSeatAnswers) {
  // Six wrong CRCs end the first round of reads with "Read error!"; the
  // seventh read (the automatic retry) works.
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  SetFault("wrong-crc", 6);
  channel_ = std::make_unique<SeatChannel>(false);
  QString failure;
  QObject::connect(channel_.get(), &SeatChannel::readFailed,
                   [&](const QString& cause) { failure = cause; });
  ASSERT_TRUE(WaitFor([&] { return !failure.isEmpty(); }, 10000));
  EXPECT_EQ(failure, QStringLiteral("CRC error"));
  ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kRetrying; }, 1000));
  EXPECT_TRUE(channel_->Controls().status.startsWith(QStringLiteral("Read error! CRC error")));
  EXPECT_TRUE(channel_->Controls().ButtonEnabled(DeviceButton::kDefault));
  EXPECT_FALSE(channel_->Controls().ButtonEnabled(DeviceButton::kSaveToEPROM));
  ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kReady; }, 6000));
  EXPECT_TRUE(channel_->Connected());
}

TEST_F(PanelChannelSeat, RestartShowsTheSeatRestartingAndEndsWhenItIsBack) {
  StartChannel("name=seat,restart-delay-ms=300");
  if (HasFatalFailure()) return;
  phases_.clear();
  channel_->Restart();
  ASSERT_TRUE(WaitFor([this] { return outcome_.seen; }, 10000));
  EXPECT_TRUE(outcome_.stored);
  EXPECT_EQ(outcome_.operation, SeatOperation::kRestart);
  ASSERT_FALSE(phases_.empty());
  EXPECT_EQ(phases_.front(), LinkPhase::kRestarting);
  EXPECT_EQ(std::count(phases_.begin(), phases_.end(), LinkPhase::kNoSeat), 0);
  EXPECT_EQ(State("seat").counters.restarts, 1u);
  ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kReady; }, 5000));
}

TEST_F(PanelChannelSeat, ACommandFrameThatFailsAsTheSeatLeavesCountsAsTaken) {
  // The seat drops off at the command frame itself (the frame fails), as a
  // real seat may on restart; it is plugged back a moment later.
  StartChannel("name=seat");
  if (HasFatalFailure()) return;
  SetFault("unplug", 0);
  channel_->Default();
  ASSERT_TRUE(WaitFor([this] { return sim_.PlugId("seat").empty(); }, 3000));
  Control([](seatsim::ControlClient& control) { return control.Plug("seat"); });
  ASSERT_TRUE(WaitFor([this] { return outcome_.seen; }, 8000));
  EXPECT_TRUE(outcome_.stored) << outcome_.cause.toStdString();
  EXPECT_EQ(outcome_.operation, SeatOperation::kDefault);
}

TEST_F(PanelChannelSeat, ASeatThatStallsWhileBeingOpenedIsShownOpeningAndLinkedWhenItAnswers) {
  StartSimulator({"name=seat"});
  if (HasFatalFailure()) return;
  SetFault("stall");
  channel_ = std::make_unique<SeatChannel>(false);
  QObject::connect(channel_.get(), &SeatChannel::phaseChanged,
                   [this](LinkPhase p) { phases_.push_back(p); });
  ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kOpening; }, 8000));
  EXPECT_NE(channel_->Controls().status, QStringLiteral("Disconnected."));
  Control([](seatsim::ControlClient& control) { return control.ClearFaults("seat"); });
  ASSERT_TRUE(WaitFor([this] { return channel_->Phase() == LinkPhase::kReady; }, 10000));
  EXPECT_EQ(std::count(phases_.begin(), phases_.end(), LinkPhase::kNoSeat), 0);
}

}  // namespace
}  // namespace tremmox::panel::testing
