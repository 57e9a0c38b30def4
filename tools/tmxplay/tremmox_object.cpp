/*
 * Creates the library's ITremmox object in-process and hands the pointer to a holder whose
 * destructor releases it. On failure Create returns null with a message: the tmregsvr command for
 * an unregistered class, otherwise the result in hex.
 */
#include "tools/tmxplay/tremmox_object.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/registry/registry_store.h"
#include "cli/installed_paths.h"
#include "tremmox/activation.h"

namespace tremmox::tmxplay {
namespace {

namespace fs = std::filesystem;

std::string HexResult(HRESULT hr) {
  char text[16];
  // The unsigned cast matches what %X expects, so 42 prints as 0x0000002A.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

std::unique_ptr<TremmoxObject> TremmoxObject::Create(std::string* error, bool* unregistered) {
  void* object = nullptr;
  const HRESULT hr =
      CoCreateInstance(CLSID_Tremmox, nullptr, CLSCTX_INPROC_SERVER, IID_ITremmox, &object);
  if (SUCCEEDED(hr) && object != nullptr) {
    return std::unique_ptr<TremmoxObject>(new TremmoxObject(static_cast<ITremmox*>(object)));
  }
  // Written on every failure, so a flag that is set here means only that the class is not
  // registered.
  if (unregistered != nullptr) *unregistered = hr == REGDB_E_CLASSNOTREG;
  if (hr == REGDB_E_CLASSNOTREG) {
    // The command that works: tmregsvr beside this program, the library of
    // this installation (or build), both by full path.
    const std::string found = tools::ComponentLibrary();
    // Falls back to the bare file name when no installed library path is found.
    const std::string library = found.empty() ? std::string("libtmApi.so") : found;
    const fs::path tmregsvr = tools::ProgramDir() / "tmregsvr";
    // A failed existence check falls back to the bare command name.
    std::error_code ignored;
    *error = "the Tremmox library (tmApi) is not registered in the registry store " +
             platform::RegistryStore::DefaultRoot().string() +
             ", or its registered library cannot be loaded.\nRegister it with:\n  " +
             (fs::exists(tmregsvr, ignored) ? tmregsvr.string() : std::string("tmregsvr")) +
             " " + library +
             "\n(set TREMMOX_REGISTRY_DIR, or pass --root to tmregsvr, to use another store)";
  } else {
    *error = "the Tremmox library could not create its object (result " + HexResult(hr) +
             "); check that libtmApi.so is intact and registered with tmregsvr";
  }
  return nullptr;
}

// object_ is never null here, because Create constructs the holder only with a non-null pointer.
TremmoxObject::~TremmoxObject() { object_->Release(); }

}  // namespace tremmox::tmxplay
