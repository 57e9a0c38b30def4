// The parameter block protocol over feature reports with the linked seat.
// Runs on the thread that owns the seat (the seat worker, or tmseat's main
// thread). Every wait (DelayMs) dispatches events, so a device change can
// unlink the seat in the middle of an exchange: every step looks the seat up
// again in the link state and the exchange then fails with false without
// touching the device object.
//
// Each exchange holds the seat's lock shared between processes
// (platform/sync/seat_lock.h), so that another panel or tmseat never
// interleaves its reports with ours.
#ifndef TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H
#define TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H

#include <QStringList>

#include <cstdint>
#include <span>

#include "controlpanel/core/link_state.h"
#include "controlpanel/core/param_block.h"
#include "controlpanel/core/param_record.h"
#include "controlpanel/core/panel_view.h"
#include "platform/sync/seat_lock.h"

namespace tremmox::panel {

class HidDevice;

// How a save or test write ended.
enum class WriteOutcome {
  kStored,       // written, and (save) read back equal
  kNotStored,    // the seat did not take it or did not answer; Failure() says why
  kMismatch,     // save: the block read back differs from what was written
  kConflict,     // save: the seat's block changed under the user's edits (nothing written)
  kNothingRead,  // no read has filled the record yet (nothing written)
};

class ParamProtocol {
 public:
  // All three must outlive the protocol.
  ParamProtocol(LinkState& link, ParamRecord& record, PanelView& view);

  // Sends `bytes` (report id first, at most 256) as one feature report of the
  // device's feature length L, zero-padded. False without a device, with L 0
  // or above 126, or when the device refuses it. Debug line "Hex Write\t...".
  bool SendFeature(HidDevice* device, std::span<const uint8_t> bytes);
  // Reads one feature report of L bytes into `buffer` (126 bytes), zeroed
  // first when `clear_first`. False without a device, with L 0 or above 126,
  // or when the read fails. Debug line "Hex Read \t..." either way.
  bool ReceiveFeature(HidDevice* device, bool clear_first, Block& buffer, uint8_t report_id);

  // Sends a block header and the block's data reports (command with bit 7 set).
  bool WriteBlock(uint8_t command, const Block& block, uint16_t length, uint16_t offset);
  // Requests the block and reads it into `block` (zeroed first); "Failed to
  // request a data." on a wrong marker, "CRC error reading." on a wrong CRC.
  // A header announcing another length than the layout's fails.
  bool ReadBlock(bool short_form, uint16_t offset, Block& block);

  // Save (cmdSave) or test (cmdTest) of the user's edits. The edits are the
  // record with the three controls (sound/USB, both attenuations) copied in,
  // compared with the values last read from the seat. A save reads the seat's
  // block again first, writes the edited fields over what the seat holds now
  // (fields nobody edited keep the seat's value, whoever set it), then reads
  // the block back and compares. When the seat's block changed in a field the
  // user edited, the save writes nothing and answers kConflict (Conflicts()
  // names the fields) unless `overwrite_conflicts`. After a stored save the
  // record, the baseline and the controls show what the seat holds.
  WriteOutcome WriteEdits(uint8_t command, bool overwrite_conflicts);
  // WriteEdits(command, true) == kStored, as the window has called it.
  bool WriteParams(uint8_t command);
  // Counts the attempt (also when it fails at once), shows "Reading ..." /
  // "Try to read #N...", reads the block into the record and the baseline,
  // and refreshes the controls.
  bool ReadParams();

  // A command frame 00 A5 code (cmdRestart, cmdDefault) to the linked seat.
  // Needs no read before: a seat whose stored block is damaged can be reset.
  bool SendCommand(uint8_t command);

  // True while a block read or write waits: events handled then must not
  // start another exchange on the seat (its reports would interleave). A
  // block operation called meanwhile fails at once with false.
  bool Busy() const { return busy_; }

  // Why the last failed operation failed, in words ("CRC error", "the seat
  // left", "no answer (time-out)", ...); empty after a success.
  const QString& Failure() const { return failure_; }
  // The fields of the last kConflict.
  const QStringList& Conflicts() const { return conflicts_; }

 private:
  // Bound of the wait for the seat's lock held by another process.
  static constexpr int kLockTimeoutMs = 3000;

  class BusyScope;
  class LockScope;
  bool StillLinked(uint64_t generation) const;
  bool Fail(const QString& cause);
  bool FailDevice(HidDevice* device, const char* what);
  // The seat's block as values (the record's fields the layout lacks kept).
  bool ReadSeatValues(ParamValues* values);
  ParamValues EditedValues() const;
  void ShowValues(const ParamValues& values, bool short_layout);

  LinkState& link_;
  ParamRecord& record_;
  PanelView& view_;
  bool busy_ = false;
  QString failure_;
  QStringList conflicts_;
  // The values last read from (or stored in) the seat; the edits are what
  // differs from them.
  ParamValues baseline_;
  platform::SeatLock lock_;
  int lock_depth_ = 0;
};

// Merges the user's edits into the seat's present values: every field where
// `edited` differs from `baseline` takes the edited value, every other field
// the seat's. Fields edited that the seat changed meanwhile (current differs
// from baseline, and from the edit) are named in *conflicts.
ParamValues MergeEdits(const ParamValues& baseline, const ParamValues& edited,
                       const ParamValues& current, QStringList* conflicts);

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H
