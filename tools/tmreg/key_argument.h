// The KEY argument of tmreg: "HKCR\CLSID\{...}", "HKEY_LOCAL_MACHINE\Software\Korvane\tmApi".
#ifndef TREMMOX_TOOLS_TMREG_KEY_ARGUMENT_H
#define TREMMOX_TOOLS_TMREG_KEY_ARGUMENT_H

#include <string>
#include <string_view>

#include "platform/registry/registry_store.h"

namespace tremmox::tmreg {

struct KeyArgument {
  platform::Hive hive = platform::Hive::kClassesRoot;
  std::string path;  // below the hive; empty for the hive itself
  // The full name for messages: the hive's long name, then the path.
  std::string FullName() const;
};

// Splits KEY at its first backslash into the root key (HKCR,
// HKEY_CLASSES_ROOT, HKLM, HKEY_LOCAL_MACHINE, any case) and the path below
// it; trailing backslashes are dropped. False with *error set for an unknown
// root key. The path itself is checked by the store.
bool ParseKeyArgument(std::string_view text, KeyArgument* key, std::string* error);

}  // namespace tremmox::tmreg

#endif  // TREMMOX_TOOLS_TMREG_KEY_ARGUMENT_H
