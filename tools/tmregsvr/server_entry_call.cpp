/*
 * Loads a shared library with dlopen and calls one exported registration entry, sorting its result
 * into an EntryCallOutcome; ResultText formats the returned code.
 */
#include "tools/tmregsvr/server_entry_call.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>

namespace tremmox::tools {

EntryCallResult CallServerEntry(const std::string& libraryPath, const char* entryName) {
  EntryCallResult call;
  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    call.outcome = EntryCallOutcome::kCannotLoad;
    call.detail = why != nullptr ? why : "unknown loader error";
    return call;
  }
  // Clears any pending loader error before the lookup.
  dlerror();
  void* symbol = dlsym(library, entryName);
  if (symbol == nullptr) {
    call.outcome = EntryCallOutcome::kEntryMissing;
    return call;
  }
  // Both registration entries share the signature of DllRegisterServer.
  call.result = reinterpret_cast<DllRegisterServerFn>(symbol)();
  call.outcome = SUCCEEDED(call.result) ? EntryCallOutcome::kSucceeded : EntryCallOutcome::kFailed;
  return call;
}

std::string ResultText(HRESULT result) {
  char text[16];
  // The cast to uint32_t prints a failure code by its bits, such as 0x80004005, and the 16-byte
  // buffer fits those 10 characters plus the terminator.
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(result));
  return text;
}

}  // namespace tremmox::tools
