// The four entry points that the library exports with C linkage. Everything
// else in the library is hidden (tmApi.map).
#include <new>

#include "api/class_factory.h"
#include "api/class_table.h"
#include "api/registration.h"
#include "api/server_state.h"
#include "platform/registry/registry_store.h"

// Built with hidden visibility; only these four are exported.
#define TMAPI_EXPORT __attribute__((visibility("default")))

using tremmox::api::CFactory;
using tremmox::api::Server;

extern "C" {

TMAPI_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  try {
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) {
      return E_NOINTERFACE;
    }
    const tremmox::api::ClassEntry* entry = tremmox::api::FindClass(clsid);
    if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    if (object == nullptr) return E_POINTER;
    auto* factory = new (std::nothrow) CFactory(*entry);
    *object = static_cast<IClassFactory*>(factory);
    return factory != nullptr ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

TMAPI_EXPORT HRESULT DllCanUnloadNow() {
  return Server().liveObjects.load() != 0 || Server().serverLocks.load() != 0 ? S_FALSE : S_OK;
}

// S_OK when every entry was written; SELFREG_E_CLASS when one could not be
// (a store that cannot be written or is damaged: the class is then not
// usable, and saying S_OK would hide it). A step that fails does not stop
// the following ones.
TMAPI_EXPORT HRESULT DllRegisterServer() {
  try {
    auto store = tremmox::platform::RegistryStore::FromEnvironment();
    const std::string modulePath = tremmox::api::ModulePath();
    bool ok = true;
    for (const auto& entry : tremmox::api::ClassTable()) {
      ok &= tremmox::api::RegisterClass(store, entry, modulePath);
    }
    return ok ? S_OK : tremmox::api::kSelfRegErrorClass;
  } catch (...) {
    return tremmox::api::kSelfRegErrorClass;
  }
}

// S_OK when every tree is gone, missing ones included; SELFREG_E_CLASS when
// the store could not be read or changed.
TMAPI_EXPORT HRESULT DllUnregisterServer() {
  try {
    auto store = tremmox::platform::RegistryStore::FromEnvironment();
    bool ok = true;
    for (const auto& entry : tremmox::api::ClassTable()) {
      ok &= tremmox::api::UnregisterClass(store, entry);
    }
    return ok ? S_OK : tremmox::api::kSelfRegErrorClass;
  } catch (...) {
    return tremmox::api::kSelfRegErrorClass;
  }
}

}  // extern "C"
