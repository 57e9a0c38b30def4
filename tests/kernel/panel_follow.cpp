// tremmox-kernel-panel SECONDS: the control panel's core without a window,
// as the panel runs it: links to the seat, reads its parameters, and follows
// the seat through the HID module's change monitor. Prints one line per
// change of the link, "<ms since start> connected 1|0", and the status lines
// ("status: ..."), then ends after SECONDS. Used by kernel_tests.sh.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "controlpanel/core/device_link.h"
#include "controlpanel/core/hid_ctl.h"
#include "controlpanel/core/hid_services_table.h"
#include "controlpanel/core/main_data.h"
#include "controlpanel/core/memory_view.h"

namespace panel = tremmox::panel;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (!panel::HidServicesTable::Process().Complete()) {
    std::fprintf(stderr, "%s\n", panel::HidServicesTable::LoadError().c_str());
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  panel::MemoryView view;
  panel::TdmKrvMainData data;
  panel::HidCtl ctl(panel::HidServicesTable::Process());
  panel::DeviceLink link(ctl, view, data);
  link.SetLibraryEnabled(false);
  view.on_status = [&](const QString& line) {
    std::printf("%lld status: %s\n", static_cast<long long>(clock.elapsed()), qPrintable(line));
    std::fflush(stdout);
  };
  QObject::connect(&link, &panel::DeviceLink::connectionChanged, [&](bool connected) {
    std::printf("%lld connected %d\n", static_cast<long long>(clock.elapsed()), connected ? 1 : 0);
    std::fflush(stdout);
  });
  if (!ctl.Start()) {
    std::fprintf(stderr, "the HID controller did not start\n");
    return 1;
  }
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  return app.exec();
}
