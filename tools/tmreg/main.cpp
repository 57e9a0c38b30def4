// tmreg: reads and edits the registry store, like the Windows reg tool.
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "platform/registry/registry_store.h"
#include "platform/system/system_info.h"
#include "cli/path_argument.h"
#include "cli/unknown_command.h"
#include "cli/version_text.h"
#include "tools/tmreg/commands.h"
#include "tools/tmreg/key_argument.h"
#include "tools/tmreg/time_argument.h"

namespace {

using namespace tremmox;
using tmreg::kExitUsage;

// The help text shared by the KEY argument of every subcommand.
constexpr const char* kKeyHelp =
    "Registry key: HKCR or HKEY_CLASSES_ROOT, HKLM or HKEY_LOCAL_MACHINE, then the path, "
    "as in \"HKLM\\Software\\Korvane\\tmApi\" (quote it for the shell)";

// The -v NAME and --ve pair for one subcommand. The two options exclude each other, so giving both
// is a parse error and exits 2.
struct ValueOptions {
  std::string name;
  bool defaultValue = false;
  CLI::Option* nameOption = nullptr;
  CLI::Option* defaultOption = nullptr;

  void AddTo(CLI::App* command, const char* nameHelp) {
    nameOption = command->add_option("-v,--value", name, nameHelp);
    defaultOption =
        command->add_flag("--ve", defaultValue, "The key's default value, shown as (Default)");
    nameOption->excludes(defaultOption);
  }
  // --ve gives "" for the default value, -v gives its name (and -v "" also selects the default
  // value), and neither gives nullopt.
  tmreg::ValueName Get() const {
    if (defaultValue) return std::string();
    // The name is bound by the option, so count() rather than an empty name tells whether -v was
    // given.
    if (nameOption->count() > 0) return name;
    return std::nullopt;
  }
};

// Every argument error leaves through here with exit 2 and a pointer to --help.
int Usage(const std::string& message) {
  std::cerr << "tmreg: ERROR: " << message << "\nRun 'tmreg --help' for the usage.\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Reads and edits the Tremmox registry store, like the Windows reg tool.\n"
      "The store is the directory given by --root, else TREMMOX_REGISTRY_DIR, else "
      "$XDG_DATA_HOME/tremmox/registry (~/.local/share/tremmox/registry).\n"
      "Names and data are shown with control characters as \\n, \\r, \\t and \\xHH.\n"
      "A damaged store file is refused by every command, with its file, line and column, "
      "until 'tmreg repair HIVE' is run.\n"
      "Exit status: 0 done, 1 the operation failed (missing key or value, a store that "
      "cannot be read or written, a damaged store, a cancelled confirmation), 2 bad "
      "arguments.",
      "tmreg"};
  // Exactly one subcommand is required; none at all is a parse error and exits 2.
  app.require_subcommand(1);
  // Lets options unknown to a subcommand fall through to the main app, so --root is accepted
  // before or after the command.
  app.fallthrough();
  app.set_version_flag("--version", tremmox::tools::VersionText("tmreg"));
  std::string root;
  app.add_option("--root", root, "Registry store directory (overrides TREMMOX_REGISTRY_DIR)")
      ->type_name("DIR");

  // All subcommands bind into these same variables, which works because only one subcommand is
  // parsed per run; repair's HIVE also lands in keyText.
  std::string keyText;
  bool recursive = false;
  bool force = false;
  std::string data;
  std::string file;
  std::string timeText;

  CLI::App* query = app.add_subcommand(
      "query", "Show a key's last-write time, values and subkeys (with -s, all keys below it)");
  query->add_option("KEY", keyText, kKeyHelp)->required();
  ValueOptions queryValue;
  queryValue.AddTo(query, "Show only this value");
  query->add_flag("-s", recursive, "Show all keys and values below the key");

  CLI::App* add = app.add_subcommand(
      "add", "Create a key, or set one of its values (creating the key when missing)");
  add->add_option("KEY", keyText, kKeyHelp)->required();
  ValueOptions addValue;
  addValue.AddTo(add, "Name of the value to set");
  CLI::Option* dataOption =
      add->add_option("-d,--data", data, "The value's data (without -v or --ve: the default value)");
  add->add_flag("-f,--force", force, "Overwrite an existing value without asking");

  CLI::App* remove = app.add_subcommand(
      "delete", "Delete a value, or without -v/--ve the key with everything below it");
  remove->add_option("KEY", keyText, kKeyHelp)->required();
  ValueOptions removeValue;
  removeValue.AddTo(remove, "Name of the value to delete");
  remove->add_flag("-f,--force", force, "Delete without asking");

  CLI::App* exportCommand = app.add_subcommand(
      "export", "Write a key and everything below it to a file in the store's text format");
  exportCommand->add_option("KEY", keyText, kKeyHelp)->required();
  exportCommand->add_option("FILE", file, "File to write, or - for standard output")->required();
  exportCommand->add_flag("-f,--force", force, "Overwrite an existing file without asking");

  CLI::App* touch = app.add_subcommand("touch", "Set a key's last-write time (for tests)");
  touch->add_option("KEY", keyText, kKeyHelp)->required();
  touch->add_option("--time", timeText, tmreg::kTimeSyntaxHelp)->required()->type_name("VALUE");

  CLI::App* repair = app.add_subcommand(
      "repair",
      "Rebuild a damaged hive from the lines that can still be read; the damaged file is "
      "kept beside it as <hive file>.damaged-N, and no earlier copy is replaced");
  repair->add_option("HIVE", keyText, "HKCR or HKEY_CLASSES_ROOT, HKLM or HKEY_LOCAL_MACHINE")
      ->required();

  CLI::Option* rootOption = app.get_option("--root");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The custom unknown-command and unknown-option messages are tried first. Otherwise app.exit
    // prints the CLI11 message, and --help or --version return 0 while every other parse error
    // returns 2.
    if (const std::string unknown = tools::UnknownCommandMessage(app); !unknown.empty()) {
      return Usage(unknown);
    }
    if (const std::string unknown = tools::UnknownOptionMessage(app); !unknown.empty()) {
      return Usage(unknown);
    }
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // An empty --root would quietly mean the default store; a file or a FIFO
  // can hold no store.
  if (rootOption->count() > 0) {
    if (const std::string refused = tools::RefuseDirectory(root); !refused.empty()) {
      return Usage("--root: " + refused);
    }
  }
  // The export target is checked before the store is opened; "-" is standard output and is not a
  // file.
  if (exportCommand->parsed() && file != "-") {
    if (const std::string refused = tools::RefuseFile(file); !refused.empty()) {
      return Usage(refused);
    }
  }

  tmreg::KeyArgument key;
  std::string error;
  // Parsed for every command; repair then requires that the path be empty.
  if (!tmreg::ParseKeyArgument(keyText, &key, &error)) return Usage(error);

  // --root, once it has passed RefuseDirectory, overrides the environment lookup.
  platform::RegistryStore store = rootOption->count() == 0
                                      ? platform::RegistryStore::FromEnvironment()
                                      : platform::RegistryStore(root);
  tmreg::Console console{std::cout, std::cerr, std::cin};
  // Dispatch follows the parsed subcommand; touch is the only one left after the others, because
  // exactly one subcommand is required.
  if (repair->parsed()) {
    if (!key.path.empty()) return Usage("repair works on a whole hive: give HKCR or HKLM");
    return tmreg::Repair(store, key.hive, console);
  }
  if (query->parsed()) {
    return tmreg::Query(store, key, queryValue.Get(), recursive, console);
  }
  if (add->parsed()) {
    std::optional<std::string> dataArgument;
    // Keeps -d "" (empty data) distinct from no -d at all.
    if (dataOption->count() > 0) dataArgument = data;
    return tmreg::Add(store, key, addValue.Get(), dataArgument, force, console);
  }
  if (remove->parsed()) {
    return tmreg::Delete(store, key, removeValue.Get(), force, console);
  }
  if (exportCommand->parsed()) {
    return tmreg::Export(store, key, file, force, console);
  }
  uint64_t fileTime = 0;
  // The time is parsed only for touch, against the current system time, so "-10d1s" counts back
  // from the moment of the run.
  if (!tmreg::ParseTimeArgument(timeText, platform::SystemTimeAsFileTime(), &fileTime, &error)) {
    return Usage(error);
  }
  return tmreg::Touch(store, key, fileTime, console);
}
