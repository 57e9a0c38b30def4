#include "platform/timer/periodic_timer.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace tremmox::platform {
namespace {
thread_local std::chrono::steady_clock::time_point currentDeadline{};
// The rest the running callback asked for; read by its own thread only.
thread_local std::chrono::nanoseconds restAsked{};
}  // namespace

std::chrono::steady_clock::time_point PeriodicTimer::CurrentDeadline() { return currentDeadline; }

void PeriodicTimer::RestAfterThisCall(std::chrono::nanoseconds rest) {
  if (currentDeadline != std::chrono::steady_clock::time_point{}) restAsked = rest;
}

struct PeriodicTimer::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;   // guarded by mutex
  bool woken = false;  // guarded by mutex: Wake came since the last call began
  std::chrono::nanoseconds period{};
  Callback callback;  // read by the timer thread only
};

PeriodicTimer::~PeriodicTimer() { Kill(); }

bool PeriodicTimer::Start(std::chrono::nanoseconds period, Callback callback) {
  if (state_ || period <= std::chrono::nanoseconds::zero()) return false;
  auto state = std::make_shared<State>();
  state->period = period;
  state->callback = std::move(callback);
  // The new thread takes the state's mutex before anything else, so that a
  // callback that kills or destroys this timer sees thread_ and state_ as
  // they are set here.
  std::lock_guard lock(state->mutex);
  try {
    thread_ = std::thread(&PeriodicTimer::Run, state);
  } catch (const std::system_error&) {
    return false;
  }
  state_ = state;
  return true;
}

void PeriodicTimer::Kill() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // from the callback: the thread ends when it returns
    } else {
      thread_.join();
    }
  }
}

void PeriodicTimer::Wake() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->woken = true;
  }
  state_->wake.notify_all();
}

void PeriodicTimer::Run(std::shared_ptr<State> state) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(state->mutex);
  const auto period = state->period;
  auto deadline = Clock::now() + period;
  for (;;) {
    if (state->wake.wait_until(lock, deadline, [&] { return state->stop; })) return;
    state->woken = false;
    lock.unlock();
    currentDeadline = deadline;
    restAsked = {};
    state->callback();
    currentDeadline = {};
    lock.lock();
    if (restAsked > std::chrono::nanoseconds::zero() && !state->woken) {
      const auto restEnd = Clock::now() + restAsked;
      if (state->wake.wait_until(lock, restEnd, [&] { return state->stop || state->woken; }) &&
          state->stop) {
        return;
      }
      deadline = Clock::now();  // the next call runs at once; the period goes on from it
      continue;
    }
    deadline += period;
    const auto now = Clock::now();
    if (deadline <= now) deadline += ((now - deadline) / period + 1) * period;
  }
}

}  // namespace tremmox::platform
