// tmregsvr: registers or unregisters an in-process server by calling its
// DllRegisterServer or DllUnregisterServer, like regsvr32.
//
// Exit status: 0 done; 1 the library cannot be loaded, lacks the entry, or
// the entry reported a failure (the message says which, and for a store
// that cannot be changed, the store's own reason); 2 bad arguments (an empty
// path, or one that is not a regular file: a directory, a FIFO ...).
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/registry/registry_store.h"
#include "cli/exit_status.h"
#include "cli/path_argument.h"
#include "cli/unknown_command.h"
#include "cli/version_text.h"
#include "tools/tmregsvr/server_entry_call.h"

namespace {

namespace fs = std::filesystem;
using tremmox::tools::CallServerEntry;
using tremmox::tools::EntryCallOutcome;
using tremmox::tools::EntryCallResult;
using tremmox::tools::ResultText;

using tremmox::tools::kExitFailed;
using tremmox::tools::kExitUsage;

// The library is loaded by absolute path: a bare file name would otherwise
// be searched on the library path instead of the current directory, and the
// server records the path it was loaded from.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

// Why the store may have refused the entry's changes: the hive's own
// message when it cannot be read ("<file>:<line>:<column>: ..."), else that
// it could not be written.
std::string StoreProblem() {
  using tremmox::platform::Hive;
  using tremmox::platform::RegistryError;
  using tremmox::platform::RegistryStore;
  const RegistryStore store = RegistryStore::FromEnvironment();
  if (store.Check(Hive::kClassesRoot) != RegistryError::kOk) {
    return RegistryStore::LastErrorDetail();
  }
  return "the registry store " + store.root().string() + " could not be changed";
}

int Usage(const std::string& message) {
  std::cerr << "tmregsvr: " << message << "\nRun 'tmregsvr --help' for the usage." << std::endl;
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Registers an in-process component server in the registry store by calling its "
               "DllRegisterServer, or unregisters it with DllUnregisterServer.\n"
               "Exit status: 0 done, 1 the library cannot be loaded, lacks the entry or the "
               "entry failed, 2 bad arguments (an empty path, a directory, a FIFO ...).",
               "tmregsvr"};
  app.set_version_flag("--version", tremmox::tools::VersionText("tmregsvr"));
  std::string library;
  bool unregister = false;
  std::string root;
  app.add_option("LIBRARY", library, "the server library (.so)")->required();
  app.add_flag("-u,--unregister", unregister, "call DllUnregisterServer instead");
  CLI::Option* rootOption =
      app.add_option("--root", root,
                     "registry store directory for this call (sets TREMMOX_REGISTRY_DIR)")
          ->type_name("DIR");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (const std::string unknown = tremmox::tools::UnknownOptionMessage(app); !unknown.empty()) {
      return Usage(unknown);
    }
    return app.exit(e) == 0 ? 0 : kExitUsage;
  }
  if (rootOption->count() > 0) {
    if (const std::string refused = tremmox::tools::RefuseDirectory(root); !refused.empty()) {
      return Usage("--root: " + refused);
    }
  }
  // dlopen of a FIFO would wait for a writer; a directory cannot be loaded.
  if (const std::string refused = tremmox::tools::RefuseFile(library); !refused.empty()) {
    return Usage(refused);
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
      if (const std::string unreadable = tremmox::tools::ReadProblem(path); !unreadable.empty()) {
        std::cerr << "tmregsvr: " << unreadable << std::endl;
      } else {
        std::cerr << "tmregsvr: cannot load " << path << ": " << call.detail << std::endl;
      }
      return kExitFailed;
    case EntryCallOutcome::kEntryMissing:
      std::cerr << "tmregsvr: " << path << " has no entry " << entry
                << "; it is not a self-registering server." << std::endl;
      return kExitFailed;
    case EntryCallOutcome::kFailed:
      std::cerr << "tmregsvr: " << entry << " in " << path << " failed with "
                << ResultText(call.result);
      // SELFREG_E_CLASS: the store did not take the class's keys.
      if (call.result == static_cast<HRESULT>(0x80040201u)) {
        std::cerr << " (SELFREG_E_CLASS): " << StoreProblem();
      }
      std::cerr << "." << std::endl;
      return kExitFailed;
  }
  return kExitFailed;
}
