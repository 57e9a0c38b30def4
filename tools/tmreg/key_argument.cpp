/*
 * Turns the KEY text into a hive and a path below it, and back into the long name used in
 * messages.
 */
#include "tools/tmreg/key_argument.h"

namespace tremmox::tmreg {

std::string KeyArgument::FullName() const {
  std::string name(platform::HiveName(hive));
  if (!path.empty()) name += "\\" + path;
  return name;
}

bool ParseKeyArgument(std::string_view text, KeyArgument* key, std::string* error) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  const size_t slash = text.find('\\');
  const std::string_view root = text.substr(0, slash);
  const auto hive = platform::ParseHiveName(root);
  if (!hive) {
    *error = "unknown root key \"" + std::string(root) + "\" in \"" + std::string(text) +
             "\": start the key with HKCR (HKEY_CLASSES_ROOT) or HKLM (HKEY_LOCAL_MACHINE), "
             "as in HKLM\\Software\\Korvane\\tmApi";
    return false;
  }
  key->hive = *hive;
  // "HKLM\Software\X" splits into root "HKLM" and path "Software\X"; with no backslash the path is
  // empty, which means the hive root.
  key->path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
  return true;
}

}  // namespace tremmox::tmreg
