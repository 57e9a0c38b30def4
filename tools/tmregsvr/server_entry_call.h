// Calls one registration entry of an in-process server library.
#ifndef TREMMOX_TOOLS_TMREGSVR_SERVER_ENTRY_CALL_H
#define TREMMOX_TOOLS_TMREGSVR_SERVER_ENTRY_CALL_H

#include <string>

#include "tremmox/com.h"

namespace tremmox::tools {

enum class EntryCallOutcome {
  kSucceeded,      // the entry returned a success code
  kCannotLoad,     // the library could not be loaded; detail holds the loader's text
  kEntryMissing,   // the library does not export the entry
  kFailed,         // the entry returned a failure code
};

struct EntryCallResult {
  EntryCallOutcome outcome = EntryCallOutcome::kCannotLoad;
  HRESULT result = S_OK;  // the entry's result (kSucceeded, kFailed)
  std::string detail;     // the loader's text (kCannotLoad)
};

// Loads `libraryPath` (RTLD_NOW | RTLD_LOCAL; it stays loaded) and calls
// its entry `entryName` ("DllRegisterServer" or "DllUnregisterServer"),
// which takes no argument and returns a result code. Blocks for as long as
// the entry runs.
EntryCallResult CallServerEntry(const std::string& libraryPath, const char* entryName);

// "0x80004005": a result code as eight upper-case hexadecimal digits.
std::string ResultText(HRESULT result);

}  // namespace tremmox::tools

#endif  // TREMMOX_TOOLS_TMREGSVR_SERVER_ENTRY_CALL_H
