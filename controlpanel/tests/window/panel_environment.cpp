/*
 * Sets up and drives the test world for the window tests: a seat simulator process, a registry
 * directory and a diagnostic log path inside the simulator's directory, and environment variables
 * that point the HID module and the library at them. Start must run before anything else: it sets
 * the variables, starts the simulator, then registers the library and switches its log on through
 * two helper programs, stopping at the first failure. Each seat helper opens a fresh control
 * connection and succeeds only when that connection exists and the call returns 0. LogSize and
 * LogLines let a test mark the log and read only what follows.
 */
#include "controlpanel/tests/window/panel_environment.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

namespace tremmox::panel::testing {

PanelEnvironment::PanelEnvironment() {
  registry_dir_ = QString::fromStdString(sim_.dir()) + QStringLiteral("/registry");
  log_path_ = QString::fromStdString(sim_.dir()) + QStringLiteral("/tmapi.log");
}

bool PanelEnvironment::Run(const QString& program, const QStringList& args, QString* error) {
  QProcess p;
  p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  p.start(program, args);
  // The child gets 10 s; a timeout, a crash or a nonzero exit code all count as failure, and the
  // child's stderr becomes the error text.
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}

bool PanelEnvironment::Start(QString* error) {
  // Overwrite 1 replaces any value inherited from the shell; these must be in place before the
  // library or HID module is loaded.
  setenv("TREMMOX_REGISTRY_DIR", registry_dir_.toLocal8Bit().constData(), 1);
  setenv("TREMMOX_SEATSIM_SOCKET", sim_.socket().c_str(), 1);
  setenv("TREMMOX_HID_MODULE", TMHID_LIBRARY, 1);
  const std::string eeprom = sim_.dir() + "/seat0.eeprom";
  if (!sim_.Start({"--quiet", "--unplugged", "--seat",
                   "name=seat0,version=0x0223,feature-length=9,restart-delay-ms=150,eeprom=" + eeprom,
                   "--seat", "name=seat1,version=0x0222,feature-length=8,restart-delay-ms=150"})) {
    *error = QStringLiteral("the simulator did not start");
    return false;
  }
  if (!Run(QStringLiteral(TMREGSVR_PROGRAM), {QStringLiteral(TMAPI_LIBRARY)}, error)) return false;
  return Run(QStringLiteral(TMREG_PROGRAM),
             {QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Korvane\\tmApi"),
              QStringLiteral("-v"), QStringLiteral("DebugInfo"), QStringLiteral("-d"), log_path_,
              QStringLiteral("-f")},
             error);
}

std::unique_ptr<seatsim::ControlClient> PanelEnvironment::Control() { return sim_.Control(); }

bool PanelEnvironment::Plug(const std::string& seat) {
  auto c = Control();
  return c && c->Plug(seat) == 0;
}

bool PanelEnvironment::Unplug(const std::string& seat) {
  auto c = Control();
  return c && c->Unplug(seat) == 0;
}

bool PanelEnvironment::SetFault(const std::string& seat, seatsim::Fault fault, uint32_t count) {
  auto c = Control();
  seatsim::FaultSetting setting;
  setting.fault = fault;
  setting.count = count;
  return c && c->SetFault(seat, setting) == 0;
}

bool PanelEnvironment::ClearFaults(const std::string& seat) {
  auto c = Control();
  return c && c->ClearFaults(seat) == 0;
}

void PanelEnvironment::Reset() {
  for (const char* seat : {"seat0", "seat1"}) {
    ClearFaults(seat);
    Unplug(seat);
  }
}

seatsim::SeatState PanelEnvironment::State(const std::string& seat) {
  seatsim::SeatState state;
  if (auto c = Control()) c->GetSeatState(seat, &state);
  return state;
}

std::vector<seatsim::FrameRecord> PanelEnvironment::Frames(const std::string& seat, uint64_t from) {
  std::vector<seatsim::FrameRecord> frames;
  if (auto c = Control()) c->AllFrames(seat, from, &frames);
  return frames;
}

uint64_t PanelEnvironment::LastFrameSeq(const std::string& seat) {
  const auto frames = Frames(seat);
  return frames.empty() ? 0 : frames.back().seq;
}

QStringList PanelEnvironment::LogLines(qint64 from) const {
  QFile file(log_path_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // seek takes a byte offset, so a mark taken earlier from LogSize skips everything written before
  // it.
  file.seek(from);
  return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 PanelEnvironment::LogSize() const { return QFile(log_path_).size(); }

}  // namespace tremmox::panel::testing
