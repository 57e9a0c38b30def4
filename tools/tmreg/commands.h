// The commands of tmreg, each working on one registry store and writing to
// the given streams. Each returns the program's exit code: 0 done, 1 the
// operation failed (missing key or value, a store that cannot be read or
// written, a refused confirmation), 2 bad arguments (a name the store
// refuses, deleting a whole hive).
#ifndef TREMMOX_TOOLS_TMREG_COMMANDS_H
#define TREMMOX_TOOLS_TMREG_COMMANDS_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/registry/registry_store.h"
#include "cli/exit_status.h"
#include "tools/tmreg/key_argument.h"

namespace tremmox::tmreg {

using tools::kExitFailed;
using tools::kExitOk;
using tools::kExitUsage;

// Where a command writes and where it reads confirmations from. Errors and
// questions go to `err`, results to `out`.
struct Console {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
};

// A value named on the command line: nullopt for none, "" for the default
// value (--ve), else the name given with -v.
using ValueName = std::optional<std::string>;

// Prints the key's last-write time, its values and the paths of its direct
// subkeys; with `recursive`, every key below it with its values. With a value
// name, prints only that value (of every key below that has it, with
// `recursive`).
int Query(const platform::RegistryStore& store, const KeyArgument& key, const ValueName& value,
          bool recursive, Console& console);

// Creates the key; with a value name or data, sets the value (the default
// value when only data is given; empty data when only a name is given). An
// existing value is replaced only with `force` or after a yes on `in`.
int Add(platform::RegistryStore& store, const KeyArgument& key, const ValueName& value,
        const std::optional<std::string>& data, bool force, Console& console);

// Deletes the value, or without one the key with everything below it. Asks
// first unless `force`.
int Delete(platform::RegistryStore& store, const KeyArgument& key, const ValueName& value,
           bool force, Console& console);

// Writes the key and everything below it to `file` ("-" for `out`) in the
// hive file format. An existing file is replaced only with `force` or after a
// yes on `in`.
int Export(const platform::RegistryStore& store, const KeyArgument& key, const std::string& file,
           bool force, Console& console);

// Repairs a damaged hive on purpose: keeps the damaged file under a new name
// (never replacing an earlier copy) and rebuilds the hive from its readable
// lines; says what it did. A sound hive is left alone (exit 0).
int Repair(platform::RegistryStore& store, platform::Hive hive, Console& console);

// Sets the key's last-write time.
int Touch(platform::RegistryStore& store, const KeyArgument& key, uint64_t fileTime,
          Console& console);

}  // namespace tremmox::tmreg

#endif  // TREMMOX_TOOLS_TMREG_COMMANDS_H
