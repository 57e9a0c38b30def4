/*
 * Turns a class-table row into new objects and keeps the library's unload counters. CreateInstance
 * runs the row's creator and hands back whichever interface the new object answers for. LockServer
 * moves the process-wide lock count that DllCanUnloadNow reads. The factory's own lifetime follows
 * an atomic reference count that starts at one and deletes the factory when it reaches zero.
 */
#include "api/class_factory.h"

#include "api/server_state.h"

namespace tremmox::api {

HRESULT CFactory::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// fetch_add returns the old value, so one is added to report the new count.
ULONG CFactory::AddRef() { return static_cast<ULONG>(refCount_.fetch_add(1) + 1); }

ULONG CFactory::Release() {
  const int32_t count = refCount_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (object == nullptr) return E_POINTER;
  void* created = nullptr;
  const HRESULT hr = entry_.creator(&created);
  if (FAILED(hr)) {
    *object = nullptr;
    return hr;
  }
  // The object lives on only if the query succeeds: the query takes a
  // reference of its own, and the creator's reference goes here.
  IUnknown* unknown = static_cast<IUnknown*>(created);
  const HRESULT query = unknown->QueryInterface(riid, object);
  unknown->Release();
  return query;
}

HRESULT CFactory::LockServer(BOOL lock) {
  // Any non-zero BOOL counts as a lock; LockServer(7) adds one just as LockServer(1) does.
  if (lock != 0) {
    Server().serverLocks.fetch_add(1);
  } else {
    Server().serverLocks.fetch_sub(1);
  }
  return S_OK;
}

}  // namespace tremmox::api
