/*
 * Runs on the worker thread and owns the data module, the HID controller and the device link, all
 * created by Start. Link events are relayed outward, each after a Flush. That flush sends the
 * worker's controls and link state first, so the window has them before the event itself. Scans
 * only post a flush, and repeated scans before it runs merge into one. Requests copy the window's
 * edits in, call the link and flush.
 */
#include "controlpanel/core/seat_worker.h"

#include <QTimer>

namespace tremmox::panel {

SeatWorker::~SeatWorker() {
  if (link_) link_->CloseLibrary();
  // The link is reset before the controller and the data because it was built with references to
  // both.
  link_.reset();
  ctl_.reset();
  data_.reset();
}

void SeatWorker::Start() {
  data_ = std::make_unique<TdmKrvMainData>();
  // Every request below uses link_ without a check, so this must have run first.
  ctl_ = std::make_unique<HidCtl>(HidServicesTable::Process());
  link_ = std::make_unique<DeviceLink>(*ctl_, *this, *data_);
  link_->SetLibraryEnabled(library_enabled_);
  DeviceLink* link = link_.get();
  connect(&data_->cdsTMXParams, &ParamRecord::changed, this,
          [this] { emit recordChanged(data_->cdsTMXParams.Values()); });
  connect(link, &DeviceLink::phaseChanged, this, [this](LinkPhase phase) {
    // Flushing first puts current controls and link state ahead of the event in the window's
    // queue.
    Flush();
    emit phaseChanged(phase);
  });
  connect(link, &DeviceLink::connectionChanged, this, [this](bool connected) {
    if (connected && data_->ApiIntf != nullptr) {
      // The object goes to the window's side with this side's reference:
      // the window closes it, after its test window deleted its effects.
      emit libraryChanged(data_->ApiIntf, data_->SdkVersion);
      // Cleared after the handover, so this side no longer refers to the object.
      data_->ApiIntf = nullptr;
    }
    Flush();
    emit connectionChanged(connected);
  });
  connect(link, &DeviceLink::readFailedBecause, this, [this](const QString& cause) {
    Flush();
    emit readFailed(cause);
  });
  connect(link, &DeviceLink::operationFinished, this,
          [this](SeatOperation op, bool stored, const QString& text, const QString& cause) {
            Flush();
            emit operationFinished(op, stored, text, cause);
          });
  connect(link, &DeviceLink::applyConflict, this, [this](const QStringList& fields) {
    Flush();
    emit applyConflict(fields);
  });
  // Scans can come in bursts; PostFlush sends their state once.
  connect(ctl_.get(), &HidCtl::scanned, this, [this] { PostFlush(); });
  ctl_->Start();
}

void SeatWorker::SetStatus(const QString& text) {
  Change(controls_.status, text);
  emit statusChanged(text);
}

void SeatWorker::PostFlush() {
  // Flush clears the flag, so the next scan after it posts again.
  if (flush_posted_) return;
  flush_posted_ = true;
  QTimer::singleShot(0, this, [this] { Flush(); });
}

void SeatWorker::Flush() {
  flush_posted_ = false;
  emit controlsChanged(controls_);
  if (link_)
    emit stateChanged(link_->Connected(), link_->CurrentDevice() != nullptr,
                      link_->FirmwareVersion(), link_->HidDevChangeFlg());
}

void SeatWorker::TakeEdits(const ParamValues& edited) {
  // The window's edits become this side's controls and record; the link
  // then writes what differs from what it last read.
  controls_.audio_on = edited.Status_[0];
  controls_.audio_att = edited.ATT;
  controls_.usb_att = edited.ATT_FFB;
  // The edits are committed only into a row some read has already created; they never create it.
  if (!data_->cdsTMXParams.IsEmpty()) data_->cdsTMXParams.Commit(edited);
}

void SeatWorker::Apply(const ParamValues& edited, bool overwrite_conflicts) {
  TakeEdits(edited);
  link_->Apply(overwrite_conflicts);
  Flush();
}

void SeatWorker::Test(const ParamValues& edited) {
  TakeEdits(edited);
  link_->Test();
  Flush();
}

void SeatWorker::Restart() {
  link_->Restart();
  Flush();
}

void SeatWorker::Default() {
  link_->Default();
  Flush();
}

// No flush here; the link's own signals report the outcome, each with its flush.
void SeatWorker::Retry() { link_->Retry(); }

void SeatWorker::ReadNow() { link_->Timer1().start(); }

}  // namespace tremmox::panel
