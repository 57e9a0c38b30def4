// tmregsvr: registers or unregisters an in-process server by calling its
// DllRegisterServer or DllUnregisterServer, like regsvr32.
//
// Exit status: 0 done; 1 the library cannot be loaded, lacks the entry, or
// the entry reported a failure (the message says which); 2 bad arguments.
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "tools/tmregsvr/server_entry_call.h"

namespace {

namespace fs = std::filesystem;
using tremmox::tools::CallServerEntry;
using tremmox::tools::EntryCallOutcome;
using tremmox::tools::EntryCallResult;
using tremmox::tools::ResultText;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The library is loaded by absolute path: a bare file name would otherwise
// be searched on the library path instead of the current directory, and the
// server records the path it was loaded from.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Registers an in-process component server in the registry store by calling its "
               "DllRegisterServer, or unregisters it with DllUnregisterServer.\n"
               "Exit status: 0 done, 1 the library cannot be loaded, lacks the entry or the "
               "entry failed, 2 bad arguments.",
               "tmregsvr"};
  app.set_version_flag("--version", "tmregsvr " TREMMOX_VERSION);
  std::string library;
  bool unregister = false;
  std::string root;
  app.add_option("LIBRARY", library, "the server library (.so)")->required();
  app.add_flag("-u,--unregister", unregister, "call DllUnregisterServer instead");
  CLI::Option* rootOption =
      app.add_option("--root", root,
                     "registry store directory for this call (sets TREMMOX_REGISTRY_DIR)")
          ->check([](const std::string& dir) {
            return dir.empty() ? std::string("the directory name is empty") : std::string();
          });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kExitUsage;
  }

  if (rootOption->count() > 0) setenv("TREMMOX_REGISTRY_DIR", AbsolutePath(root).c_str(), 1);
  const std::string path = AbsolutePath(library);
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

  const EntryCallResult call = CallServerEntry(path, entry);
  switch (call.outcome) {
    case EntryCallOutcome::kSucceeded:
      std::cout << entry << " in " << path << " succeeded." << std::endl;
      return 0;
    case EntryCallOutcome::kCannotLoad:
      std::cerr << "tmregsvr: cannot load " << path << ": " << call.detail << std::endl;
      return kExitFailed;
    case EntryCallOutcome::kEntryMissing:
      std::cerr << "tmregsvr: " << path << " has no entry " << entry
                << "; it is not a self-registering server." << std::endl;
      return kExitFailed;
    case EntryCallOutcome::kFailed:
      std::cerr << "tmregsvr: " << entry << " in " << path << " failed with "
                << ResultText(call.result) << "." << std::endl;
      return kExitFailed;
  }
  return kExitFailed;
}
