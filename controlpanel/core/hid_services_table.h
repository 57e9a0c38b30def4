// The HID services module as the panel binds it (platform/hid/hid_binding.h;
// see platform/hid/hid_services.h for every contract): loaded once for the
// process by name (TREMMOX_HID_MODULE overrides "libtremmox-hid.so.0") and
// kept loaded, with the entries the panel cannot do without.
#ifndef TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H
#define TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H

#include <string>

#include "platform/hid/hid_binding.h"

namespace tremmox::panel {

struct HidServicesTable : hid::HidBinding {
  // Every entry the controller calls is bound (TmHid_LastError is optional:
  // without it causes are not told). A table that is not complete is used as
  // no module at all: the scans find nothing.
  bool Complete() const;

  // Loads the module once for the process (it stays loaded) and binds it.
  // Never null; check Complete() and LoadError().
  static const HidServicesTable& Process();
  // Why the module or an entry is missing; empty when Complete().
  static const std::string& LoadError();
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_HID_SERVICES_TABLE_H
