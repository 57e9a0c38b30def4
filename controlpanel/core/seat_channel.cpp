/*
 * Puts the seat worker on its own thread and gives the window's thread a front that never blocks.
 * Each request is queued to the worker. Each worker signal is queued back here, where the last
 * controls, phase, link state and record are kept and then passed on. The worker hands its library
 * object over, and this side closes it when the seat leaves, when the object is replaced, or on
 * destruction after the thread has stopped.
 */
#include "controlpanel/core/seat_channel.h"

#include "controlpanel/core/seat_worker.h"

namespace tremmox::panel {

SeatChannel::SeatChannel(bool library_enabled, QObject* parent) : QObject(parent) {
  // These types travel in queued signals between threads, so they must be registered before the
  // first connection carries them.
  qRegisterMetaType<SeatControls>();
  qRegisterMetaType<ParamValues>();
  qRegisterMetaType<LinkPhase>();
  qRegisterMetaType<SeatOperation>();
  // Created without a parent, because moveToThread refuses an object that has a parent.
  worker_ = new SeatWorker(library_enabled);
  worker_->moveToThread(&thread_);
  // The worker is deleted on its own thread as that thread's loop ends, never from this thread.
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  // Every relay is queued explicitly, so the handlers always run on the channel's thread whatever
  // thread the worker emits from.
  const auto q = Qt::QueuedConnection;
  connect(worker_, &SeatWorker::controlsChanged, this,
          [this](const SeatControls& c) {
            // The worker flushes its controls often, often unchanged; only a real change reaches
            // the window.
            if (c == controls_) return;
            controls_ = c;
            emit seatControlsChanged(c);
          }, q);
  connect(worker_, &SeatWorker::statusChanged, this, &SeatChannel::statusChanged, q);
  connect(worker_, &SeatWorker::debugLine, this, &SeatChannel::debugLine, q);
  connect(worker_, &SeatWorker::stateChanged, this, &SeatChannel::OnState, q);
  connect(worker_, &SeatWorker::recordChanged, this, &SeatChannel::OnRecord, q);
  connect(worker_, &SeatWorker::libraryChanged, this, &SeatChannel::OnLibrary, q);
  connect(worker_, &SeatWorker::phaseChanged, this,
          [this](LinkPhase p) {
            phase_ = p;
            emit phaseChanged(p);
          }, q);
  connect(worker_, &SeatWorker::connectionChanged, this,
          [this](bool c) {
            connected_ = c;
            // The seat left: the test window closed before (its request
            // came first), so the library object can be closed now.
            if (!c) CloseLibrary();
            emit connectionChanged(c);
          }, q);
  connect(worker_, &SeatWorker::readFailed, this, &SeatChannel::readFailed, q);
  connect(worker_, &SeatWorker::operationFinished, this, &SeatChannel::operationFinished, q);
  connect(worker_, &SeatWorker::applyConflict, this, &SeatChannel::applyConflict, q);
  connect(worker_, &SeatWorker::closeTestWindowRequested, this,
          &SeatChannel::closeTestWindowRequested, q);
  connect(worker_, &SeatWorker::errorReported, this, &SeatChannel::errorReported, q);
  thread_.setObjectName(QStringLiteral("seat worker"));
  thread_.start();
  // Start runs on the worker thread once its loop is running, so the HID controller and device
  // link are created there. It is queued before any request, so it runs first.
  QMetaObject::invokeMethod(worker_, &SeatWorker::Start, q);
}

SeatChannel::~SeatChannel() {
  // Ends the worker's event loop (a wait inside an exchange ends early; the
  // exchange's remaining transfers are each bounded) and waits for it; the
  // worker is deleted on its thread as the thread finishes.
  thread_.quit();
  // The library object is closed only after this wait, so the worker can no longer hand over
  // another one behind it.
  thread_.wait();
  CloseLibrary();
}

void SeatChannel::CloseLibrary() {
  // A second call returns at once, because the pointer is cleared after tmClose and Release.
  if (data_.ApiIntf == nullptr) return;
  data_.ApiIntf->tmClose();
  data_.ApiIntf->Release();
  data_.ApiIntf = nullptr;
}

void SeatChannel::Apply(const ParamValues& edited, bool overwrite_conflicts) {
  // The lambda holds its own copy of `edited`, so the caller's values may go away as soon as Apply
  // returns. The worker context makes it run on the worker thread.
  QMetaObject::invokeMethod(worker_, [w = worker_, edited, overwrite_conflicts] {
    w->Apply(edited, overwrite_conflicts);
  }, Qt::QueuedConnection);
}

void SeatChannel::Test(const ParamValues& edited) {
  QMetaObject::invokeMethod(worker_, [w = worker_, edited] { w->Test(edited); },
                            Qt::QueuedConnection);
}

void SeatChannel::Restart() {
  QMetaObject::invokeMethod(worker_, &SeatWorker::Restart, Qt::QueuedConnection);
}

void SeatChannel::Default() {
  QMetaObject::invokeMethod(worker_, &SeatWorker::Default, Qt::QueuedConnection);
}

void SeatChannel::Retry() {
  QMetaObject::invokeMethod(worker_, &SeatWorker::Retry, Qt::QueuedConnection);
}

void SeatChannel::ReadNow() {
  QMetaObject::invokeMethod(worker_, &SeatWorker::ReadNow, Qt::QueuedConnection);
}

void SeatChannel::OnState(bool connected, bool linked, int firmware, bool dev_change_flg) {
  connected_ = connected;
  seat_linked_ = linked;
  // The worker's signal carries an int; only the low 16 bits are kept.
  firmware_ = static_cast<uint16_t>(firmware);
  dev_change_flg_ = dev_change_flg;
}

// The window-side record emits changed(), so controls bound to it refresh.
void SeatChannel::OnRecord(const ParamValues& values) { data_.cdsTMXParams.Commit(values); }

void SeatChannel::OnLibrary(ITremmox* api, const QString& sdk_version) {
  // Closes the previous connection's object, so at most one object is held.
  CloseLibrary();
  data_.ApiIntf = api;
  data_.SdkVersion = sdk_version;
}

}  // namespace tremmox::panel
