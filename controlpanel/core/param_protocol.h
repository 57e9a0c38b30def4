// The parameter block protocol over feature reports with the linked seat.
// Runs on the event loop's thread. Every wait (DelayMs) dispatches events, so
// a device change can unlink the seat in the middle of an exchange: every
// step looks the seat up again in the link state and the exchange then fails
// with false without touching the device object.
#ifndef TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H
#define TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H

#include <cstdint>
#include <span>

#include "controlpanel/core/link_state.h"
#include "controlpanel/core/param_block.h"
#include "controlpanel/core/param_record.h"
#include "controlpanel/core/panel_view.h"

namespace tremmox::panel {

class HidDevice;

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
  bool ReadBlock(bool short_form, uint16_t offset, Block& block);

  // Copies the controls into the record and writes the block (cmdSave or cmdTest).
  bool WriteParams(uint8_t command);
  // Counts the attempt (also when it fails at once), shows "Reading ..." / "Try to read #N...", reads the
  // block into the record and refreshes the controls.
  bool ReadParams();

  // A command frame 00 A5 code (cmdRestart, cmdDefault) to the linked seat.
  bool SendCommand(uint8_t command);

  // True while a block read or write waits: events handled then must not
  // start another exchange on the seat (its reports would interleave). A
  // block operation called meanwhile fails at once with false.
  bool Busy() const { return busy_; }

 private:
  class BusyScope;
  bool StillLinked(uint64_t generation) const;

  LinkState& link_;
  ParamRecord& record_;
  PanelView& view_;
  bool busy_ = false;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PARAM_PROTOCOL_H
