// tmseat: reads and changes the seat's parameters from the command line,
// through the same core as the control panel.
//
// Exit status: 0 success, 1 the seat is missing or failed, 2 a usage error.
//
// Every command is bounded as a whole by a watchdog thread: a seat or a HID
// module that blocks a call for ever cannot keep tmseat running.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/panel_utils.h"
#include "controlpanel/core/param_block.h"
#include "controlpanel/tmseat/field_assignments.h"
#include "controlpanel/tmseat/seat_session.h"
#include "cli/device_text.h"
#include "cli/exit_status.h"
#include "cli/no_seat.h"

namespace panel = tremmox::panel;

namespace {

using tremmox::tools::kExitOk;
// Failures of the seat share the tools' common failure status.
constexpr int kExitDevice = tremmox::tools::kExitFailed;
using tremmox::tools::kExitUsage;
// Bounds of a whole command. Reading takes at most six attempts about a
// second apart, each bounded by the module's time-out (1 s through the
// simulator, about 5 s per transfer through the kernel); restart and
// defaults add the wait for the seat's return.
constexpr int kCommandBoundSeconds = 20;
// The return time-out is cut to whole seconds by integer division, so a value of 15500 ms would
// add 15 s to the 20 s base.
constexpr int kResetBoundSeconds = 20 + tremmox::panel::DeviceLink::kReturnTimeoutMs / 1000;

// Ends the process with status 1 when the command is not over after
// `seconds`, from a thread of its own: the main thread may be blocked in a
// call to the seat that never returns.
void StartWatchdog(int seconds) {
  // The detached thread is never joined or cancelled: a command that finishes simply ends the
  // process before the sleep is over.
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    char text[96];
    const int n = std::snprintf(text, sizeof text,
                                "tmseat: the seat did not answer within %d s; giving up\n", seconds);
    (void)!write(STDERR_FILENO, text, static_cast<size_t>(n));
    _exit(kExitDevice);
  }).detach();
}

// The seconds this help names are written out here, not taken from kCommandBoundSeconds or
// kResetBoundSeconds.
const char* kDescription =
    "Reads and changes the parameters of the vibration seat.\n"
    "\n"
    "Commands:\n"
    "  list                     the HID devices present; the seat is marked\n"
    "  read [--json]            every parameter of the seat\n"
    "  write FIELD=VALUE ...    changes parameters and saves them in the seat\n"
    "  test                     sends the test variant of the parameter block\n"
    "  restart                  restarts the seat\n"
    "  defaults                 restores the seat's factory parameters\n"
    "\n"
    "A command that the seat does not complete ends with status 1 within 20 s\n"
    "(restart and defaults: 35 s, they wait for the seat to come back).\n"
    "\n"
    "Exit status: 0 success, 1 the seat is missing or failed, 2 usage error.";

void PrintError(const QString& text) { std::fprintf(stderr, "tmseat: %s\n", qPrintable(text)); }

// Every usage error goes through here: the reason, a pointer to --help, and the usage status for
// main to return.
int Usage(const QString& text) {
  PrintError(text);
  std::fprintf(stderr, "Try 'tmseat --help'.\n");
  return kExitUsage;
}

// Needs only the HID services, no seat: prints each device the controller enumerates, counts
// seats, and waits in a local event loop until the controller reports a finished scan.
int List() {
  const auto& hid = panel::HidServicesTable::Process();
  if (!hid.Complete()) {
    PrintError(QString::fromStdString(panel::HidServicesTable::LoadError()));
    return kExitDevice;
  }
  panel::HidCtl ctl(hid);
  int seats = 0;
  ctl.OnEnumerate = [&seats](panel::HidDevice& d, int) {
    const bool seat = panel::IsSeat(d);
    seats += seat ? 1 : 0;
    // The path comes from the device side: printed with controls escaped.
    std::printf("%s\t%04X:%04X\tversion %s%s\n", tremmox::tools::EscapeDeviceText(d.Path()).c_str(),
                d.VendorID(), d.ProductID(),
                qPrintable(panel::DeviceLink::FormatFirmware(d.VersionNumber())),
                seat ? "\tseat" : "");
    return true;
  };
  // A device change during the wait starts a new enumeration, whose devices are printed and
  // counted as well.
  ctl.OnDeviceChange = [&ctl] { ctl.Enumerate(); };
  QEventLoop loop;
  // Quitting on scanned ends the wait at the first completed scan.
  QObject::connect(&ctl, &panel::HidCtl::scanned, &loop, &QEventLoop::quit);
  ctl.Start();
  loop.exec();
  // All devices are printed first; only then does a missing seat turn the result into a device
  // failure.
  if (seats == 0) {
    PrintError(QString::fromStdString(tremmox::tools::NoSeatMessage()));
    return kExitDevice;
  }
  return kExitOk;
}

int Read(panel::SeatSession& session, bool json) {
  const panel::ParamRecord& record = session.data().cdsTMXParams;
  const QString firmware = panel::DeviceLink::FormatFirmware(session.link().FirmwareVersion());
  if (json) {
    QJsonObject fields;
    for (const panel::FieldInfo& f : panel::ParamRecord::Fields()) {
      // A field the record does not hold prints as 0, in JSON and in the text form alike.
      const int value = record.Field(f.name).value_or(0);
      // Only JSON marks Boolean fields, as true or false; the text form prints every field as an
      // integer.
      if (f.boolean)
        fields.insert(f.name, value != 0);
      else
        fields.insert(f.name, value);
    }
    QJsonObject top;
    top.insert(QStringLiteral("firmware"), firmware);
    top.insert(QStringLiteral("fields"), fields);
    std::printf("%s", QJsonDocument(top).toJson(QJsonDocument::Indented).constData());
  } else {
    std::printf("firmware=%s\n", qPrintable(firmware));
    for (const panel::FieldInfo& f : panel::ParamRecord::Fields())
      std::printf("%s=%d\n", qPrintable(f.name), record.Field(f.name).value_or(0));
  }
  return kExitOk;
}

// Writes the edits (save: over what the seat holds now, then read back) and
// tells how it went.
int Saved(panel::SeatSession& session, uint8_t command) {
  panel::ParamProtocol& protocol = session.link().Protocol();
  // The edits already sit in the session's record; WriteEdits sends them with the given command,
  // and its outcome becomes the exit status.
  const panel::WriteOutcome outcome = protocol.WriteEdits(command, true);
  // Any command other than cmdSave is named the test block in messages.
  const QString what = command == panel::cmdSave ? QStringLiteral("the parameters")
                                                 : QStringLiteral("the test block");
  switch (outcome) {
    case panel::WriteOutcome::kStored:
      return kExitOk;
    case panel::WriteOutcome::kMismatch:
      PrintError(QStringLiteral("the seat did not store %1: it holds other values than those "
                                "written").arg(what));
      return kExitDevice;
    // Every other outcome is a refusal, reported with the protocol's own failure text.
    default:
      PrintError(QStringLiteral("the seat did not take %1 (%2)").arg(what, protocol.Failure()));
      return kExitDevice;
  }
}

// Fields that only the long parameter block carries.
bool LongLayoutOnly(const QString& name) {
  // Built once; contains compares the names exactly and case-sensitively.
  static const QStringList names = {"ATT_FFB", "Mode", "MassageN", "MassageCount",
                                    "Delay1", "Delay2", "MassageTime", "StressTestTime"};
  return names.contains(name);
}

int Write(panel::SeatSession& session, const std::vector<panel::FieldAssignment>& changes) {
  const bool short_layout = panel::UsesShortLayout(session.link().FirmwareVersion());
  // Every change is checked against the firmware's layout before any is applied, so one
  // long-layout field on a short-layout seat rejects the whole write with the usage status and
  // leaves the record untouched.
  for (const auto& change : changes) {
    if (short_layout && LongLayoutOnly(change.field))
      return Usage(QStringLiteral("the seat's firmware %1 has no field %2")
                       .arg(panel::DeviceLink::FormatFirmware(session.link().FirmwareVersion()),
                            change.field));
  }
  panel::ParamRecord& record = session.data().cdsTMXParams;
  panel::MemoryView& view = session.view();
  for (const auto& change : changes) {
    // Changes apply in argument order, so a field given twice ends with its last value.
    record.SetField(change.field, change.value);
    // WriteParams takes these three from the controls, as the window does.
    if (change.field == QLatin1String("Status_0")) view.SetAudioOnChecked(change.value != 0);
    if (change.field == QLatin1String("ATT")) view.SetAudioAttPosition(change.value);
    if (change.field == QLatin1String("ATT_FFB")) view.SetUsbAttPosition(change.value);
  }
  // Saved reports the outcome and returns the exit status.
  return Saved(session, panel::cmdSave);
}

}  // namespace

// Everything on the command line is checked before the watchdog starts or the seat is touched, so
// help, version and usage errors return at once.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tmseat"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TMSEAT_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  // Options may follow the command and its fields, e.g. 'tmseat read --json'.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption help_option = parser.addHelpOption();
  const QCommandLineOption version_option = parser.addVersionOption();
  const QCommandLineOption json_option(QStringLiteral("json"), QStringLiteral("read: print JSON"));
  const QCommandLineOption verbose_option(QStringLiteral("verbose"),
                                          QStringLiteral("Print the exchange with the seat on stderr"));
  const QCommandLineOption timeout_option(
      QStringLiteral("timeout"),
      QStringLiteral("Give up after SECONDS (1 to 3600; default 20, restart and defaults 35)"),
      QStringLiteral("SECONDS"));
  parser.addOption(json_option);
  parser.addOption(verbose_option);
  parser.addOption(timeout_option);
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("list, read, write, test, restart or defaults"));
  parser.addPositionalArgument(QStringLiteral("FIELD=VALUE"), QStringLiteral("for write"),
                               QStringLiteral("[FIELD=VALUE...]"));

  if (!parser.parse(app.arguments())) return Usage(parser.errorText());
  if (parser.isSet(help_option)) {
    std::printf("%s", qPrintable(parser.helpText()));
    return kExitOk;
  }
  if (parser.isSet(version_option)) {
    std::printf("tmseat %s\n", TMSEAT_VERSION);
    return kExitOk;
  }
  QStringList args = parser.positionalArguments();
  if (args.isEmpty()) return Usage(QStringLiteral("no command given"));
  // The first positional argument is the command; whatever remains can only be FIELD=VALUE pairs
  // for write.
  const QString command = args.takeFirst();
  static const QStringList commands = {"list", "read", "write", "test", "restart", "defaults"};
  if (!commands.contains(command)) return Usage(QStringLiteral("unknown command '%1'").arg(command));
  if (command != QLatin1String("write") && !args.isEmpty())
    return Usage(QStringLiteral("%1 takes no arguments").arg(command));
  if (parser.isSet(json_option) && command != QLatin1String("read"))
    return Usage(QStringLiteral("--json is for read"));
  std::vector<panel::FieldAssignment> changes;
  if (command == QLatin1String("write")) {
    if (args.isEmpty()) return Usage(QStringLiteral("write needs FIELD=VALUE"));
    QString error;
    // A bad assignment ends with the usage status before any HID access, e.g. an unknown field or
    // a value beyond the field's range.
    if (!panel::ParseAssignments(args, &changes, &error)) return Usage(error);
  }

  const bool reset = command == QLatin1String("restart") || command == QLatin1String("defaults");
  // --timeout replaces the default rather than adding to it: '--timeout 5' bounds even restart to
  // 5 s, and 'abc', 0 or 3601 are usage errors.
  int bound = reset ? kResetBoundSeconds : kCommandBoundSeconds;
  if (parser.isSet(timeout_option)) {
    bool ok = false;
    bound = parser.value(timeout_option).toInt(&ok);
    if (!ok || bound < 1 || bound > 3600)
      return Usage(QStringLiteral("--timeout '%1' is not a number of seconds from 1 to 3600")
                       .arg(parser.value(timeout_option)));
  }
  // From here on every path, list included, is bounded by the watchdog.
  StartWatchdog(bound);
  if (command == QLatin1String("list")) return List();

  panel::SeatSession session(parser.isSet(verbose_option));
  QString error;
  // Restart and defaults are single command frames: no read before them.
  if (!session.Connect(!reset, &error)) {
    PrintError(error);
    return kExitDevice;
  }
  if (command == QLatin1String("read")) return Read(session, parser.isSet(json_option));
  if (command == QLatin1String("write")) return Write(session, changes);
  if (command == QLatin1String("test")) return Saved(session, panel::cmdTest);
  // Only restart and defaults reach this point; every other command has returned above.
  const auto operation = command == QLatin1String("restart") ? panel::SeatOperation::kRestart
                                                             : panel::SeatOperation::kDefault;
  if (session.Reset(operation, &error)) return kExitOk;
  // The text must equal Reset's cause exactly to get the fuller message with the return time-out
  // in seconds; any other cause is quoted as given.
  if (error == QLatin1String("the seat did not come back"))
    PrintError(QStringLiteral("the seat left after the %1 command and did not come back within %2 s")
                   .arg(command).arg(panel::DeviceLink::kReturnTimeoutMs / 1000));
  else
    PrintError(QStringLiteral("the seat did not take the %1 command (%2)").arg(command, error));
  return kExitDevice;
}
