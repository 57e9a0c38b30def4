// CoCreateInstance and TmGetActivationError, the exported entries of
// libtremmox-activation.
#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "platform/activation/guid_string.h"
#include "platform/activation/inproc_server_lookup.h"
#include "platform/activation/server_library_cache.h"
#include "platform/registry/registry_store.h"
#include "tremmox/activation.h"

namespace tremmox::platform {
namespace {

// Each thread keeps its own text, so one thread's activation cannot overwrite another's reason.
// TmGetActivationError hands out this string's buffer.
thread_local std::string t_lastError;

// Prints E_FAIL as "0x80004005". The unsigned cast prints the bit pattern of a negative code, and
// 16 bytes hold "0x", eight digits and the terminator.
std::string HexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(hr));
  return text;
}

// Stores the reason and passes the code back, so each failure path is a single return.
HRESULT Fail(HRESULT hr, std::string why) {
  t_lastError = std::move(why);
  return hr;
}

// Releases the factory however CreateInstance ends.
class FactoryReference {
 public:
  explicit FactoryReference(IClassFactory* factory) : factory_(factory) {}
  // Releases exactly once. Copying is deleted, so no second Release can happen.
  ~FactoryReference() { factory_->Release(); }
  FactoryReference(const FactoryReference&) = delete;
  FactoryReference& operator=(const FactoryReference&) = delete;
  IClassFactory* operator->() const { return factory_; }

 private:
  IClassFactory* factory_;
};

HRESULT Activate(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  // Cleared first, so a success leaves the empty text that the header promises.
  t_lastError.clear();
  if (object == nullptr) return Fail(E_POINTER, "the object pointer is null");
  *object = nullptr;
  // Refused before any store read or library load.
  if (outer != nullptr) {
    return Fail(CLASS_E_NOAGGREGATION, "aggregation is not supported: the outer object must be null");
  }
  const std::string classText = GuidToString(clsid);
  if ((context & CLSCTX_INPROC_SERVER) == 0) {
    return Fail(REGDB_E_CLASSNOTREG,
                "class " + classText + ": the context does not ask for an in-process server");
  }

  // The store is read again on every call.
  const RegistryStore store = RegistryStore::FromEnvironment();
  const std::optional<std::string> path = FindInprocServer(store, clsid);
  if (!path) {
    return Fail(REGDB_E_CLASSNOTREG, "class " + classText + " is not registered: no path in " +
                                         std::string(HiveName(Hive::kClassesRoot)) + "\\" +
                                         InprocServerKeyPath(clsid) + " of the registry store " +
                                         store.root().string());
  }

  const ServerEntry entry = LoadServerEntry(*path);
  // A null entry point means the library could not be loaded or lacks the export, and entry.error
  // holds the reason.
  if (entry.getClassObject == nullptr) return Fail(REGDB_E_CLASSNOTREG, entry.error);

  void* rawFactory = nullptr;
  HRESULT hr = entry.getClassObject(clsid, IID_IClassFactory, &rawFactory);
  if (FAILED(hr)) {
    return Fail(hr, "DllGetClassObject of " + *path + " failed for class " + classText +
                        " with " + HexResult(hr));
  }
  // A server reporting success without a factory becomes E_FAIL.
  if (rawFactory == nullptr) {
    return Fail(E_FAIL, "DllGetClassObject of " + *path + " gave no class factory");
  }

  void* created = nullptr;
  {
    // The inner scope releases the factory before the result is examined, and on every outcome of
    // CreateInstance, including an exception.
    FactoryReference factory(static_cast<IClassFactory*>(rawFactory));
    hr = factory->CreateInstance(nullptr, riid, &created);
  }
  if (FAILED(hr)) {
    return Fail(hr, "the class factory of " + classText + " in " + *path +
                        " failed to create the object with " + HexResult(hr));
  }
  if (created == nullptr) {
    return Fail(E_FAIL, "the class factory of " + classText + " in " + *path + " gave no object");
  }
  *object = created;
  // A success code other than S_OK, such as S_FALSE, is returned unchanged.
  return hr;
}

}  // namespace
}  // namespace tremmox::platform

extern "C" {

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
  // Exceptions must not cross the C boundary. For example, a bad_alloc from building an error text
  // becomes E_OUTOFMEMORY.
  try {
    return tremmox::platform::Activate(clsid, outer, context, riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

const char* TmGetActivationError() { return tremmox::platform::t_lastError.c_str(); }

}
