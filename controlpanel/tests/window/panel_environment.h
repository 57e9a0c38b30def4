// Test support for the window tests: one real tremmox-seatsim process with
// two seats (seat0: firmware 0x0223, feature reports of 9 bytes, an EEPROM
// file; seat1: firmware 0x0222, feature reports of 8 bytes), both unplugged
// at the start, a private registry store with tmApi registered and its
// diagnostic log switched on, and the environment that points the HID
// services module and the library at them. Set up once per test process,
// before anything loads the HID services module.
#ifndef TREMMOX_CONTROLPANEL_TESTS_WINDOW_PANEL_ENVIRONMENT_H
#define TREMMOX_CONTROLPANEL_TESTS_WINDOW_PANEL_ENVIRONMENT_H

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "seatsim/tests/sim_process.h"

namespace tremmox::panel::testing {

class PanelEnvironment {
 public:
  PanelEnvironment();

  // Starts everything; false (with `error` set) when a step failed.
  bool Start(QString* error);

  seatsim::testing::SimProcess& sim() { return sim_; }
  std::unique_ptr<seatsim::ControlClient> Control();

  bool Plug(const std::string& seat);
  bool Unplug(const std::string& seat);
  // `count`: operations the fault touches before it ends by itself (0: until
  // cleared).
  bool SetFault(const std::string& seat, seatsim::Fault fault, uint32_t count = 0);
  bool ClearFaults(const std::string& seat);
  // Unplugs both seats and clears their faults.
  void Reset();

  seatsim::SeatState State(const std::string& seat);
  // Frames the seat recorded after sequence `from` (0: all kept).
  std::vector<seatsim::FrameRecord> Frames(const std::string& seat, uint64_t from = 0);
  uint64_t LastFrameSeq(const std::string& seat);

  // The library's diagnostic log: its lines from character `from` on.
  QStringList LogLines(qint64 from = 0) const;
  qint64 LogSize() const;

 private:
  bool Run(const QString& program, const QStringList& args, QString* error);

  seatsim::testing::SimProcess sim_;
  QString registry_dir_;
  QString log_path_;
};

}  // namespace tremmox::panel::testing

#endif  // TREMMOX_CONTROLPANEL_TESTS_WINDOW_PANEL_ENVIRONMENT_H
