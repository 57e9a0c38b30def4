// An in-process server for the activation and tmregsvr tests.
#include <dlfcn.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/activation/guid_string.h"
#include "platform/activation/tests/fake_server.h"
#include "platform/registry/registry_store.h"

// C linkage and default visibility let the tests and the activation code find these exports with
// dlsym under their plain names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fake_server {
namespace {

// Atomic because the concurrent test creates and releases objects from 8 threads at once.
std::atomic<int32_t> g_liveObjects{0};
std::atomic<int32_t> g_liveFactories{0};
// Counts every CreateInstance call, including ones that are refused or that fail.
std::atomic<int32_t> g_createCalls{0};

class Counter final : public IFakeCounter {
 public:
  // Counted at construction; Release takes the count back down just before delete.
  Counter() { ++g_liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Both IIDs return the same pointer. AddRef comes before it is handed out, so the caller owns
    // a reference.
    if (riid == IID_IUnknown || riid == kCounterInterface) {
      AddRef();
      *object = static_cast<IFakeCounter*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      --g_liveObjects;
      delete this;
    }
    return left;
  }
  int32_t STDMETHODCALLTYPE Increment() override { return ++value_; }

 private:
  // Starts at 1: the creator's reference. CreateInstance drops it after QueryInterface, leaving
  // the caller's reference as the only one.
  std::atomic<ULONG> references_{1};
  std::atomic<int32_t> value_{0};
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(bool failing) : failing_(failing) { ++g_liveFactories; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      --g_liveFactories;
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    ++g_createCalls;
    // Aggregation is refused before the failing_ check, so no Counter is ever made in that case.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (failing_) return kCreateFailure;
    // With nothrow, an allocation failure becomes E_OUTOFMEMORY rather than an exception crossing
    // the C boundary.
    auto* counter = new (std::nothrow) Counter;
    if (counter == nullptr) return E_OUTOFMEMORY;
    // On success the count goes 1→2, and the Release below takes it back to 1. On E_NOINTERFACE it
    // goes 1→0, so the Counter is deleted and g_liveObjects falls back.
    const HRESULT hr = counter->QueryInterface(riid, object);
    counter->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::atomic<ULONG> references_{1};
  bool failing_;
};

std::string OwnPath() {
  Dl_info info{};
  // dladdr on a function in this library gives the file it was actually loaded from, so a copy
  // registers its own path. The result is empty if the lookup fails.
  if (dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

std::string ClassKey() { return "CLSID\\" + tremmox::platform::GuidToString(kWorkingClass); }

}  // namespace
}  // namespace fake_server

using namespace fake_server;
using tremmox::platform::Hive;
using tremmox::platform::RegistryError;
using tremmox::platform::RegistryStore;

// The interface is checked before the class, so an unknown class with a wrong IID gets
// E_NOINTERFACE. The new factory's single reference passes to the caller.
FAKE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  if (clsid != kWorkingClass && clsid != kFailingClass) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) Factory(clsid == kFailingClass);
  *object = static_cast<IClassFactory*>(factory);
  return factory != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Writes the working class's InprocServer32 path (this library's own) and
// its threading model.
FAKE_EXPORT HRESULT DllRegisterServer() {
  RegistryStore store = RegistryStore::FromEnvironment();
  const std::string key = ClassKey() + "\\InprocServer32";
  // Short-circuit: if writing the path fails, ThreadingModel is not attempted. Either failure
  // gives kRegistrationFailure.
  if (store.SetValue(Hive::kClassesRoot, key, "", OwnPath()) != RegistryError::kOk ||
      store.SetValue(Hive::kClassesRoot, key, "ThreadingModel", "Both") != RegistryError::kOk) {
    return kRegistrationFailure;
  }
  return S_OK;
}

FAKE_EXPORT HRESULT DllUnregisterServer() {
  RegistryStore store = RegistryStore::FromEnvironment();
  const RegistryError error = store.DeleteTree(Hive::kClassesRoot, ClassKey());
  // An absent class key counts as success, so unregistering twice gives S_OK both times.
  return error == RegistryError::kOk || error == RegistryError::kNotFound ? S_OK
                                                                          : kRegistrationFailure;
}

// Read by the tests through dlsym as FakeServerCountFn.
FAKE_EXPORT int32_t FakeServerLiveObjects() { return g_liveObjects; }
FAKE_EXPORT int32_t FakeServerLiveFactories() { return g_liveFactories; }
FAKE_EXPORT int32_t FakeServerCreateCalls() { return g_createCalls; }
