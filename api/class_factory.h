// CFactory: the class factory handed out by DllGetClassObject.
#ifndef TREMMOX_API_CLASS_FACTORY_H
#define TREMMOX_API_CLASS_FACTORY_H

#include <atomic>

#include "api/class_table.h"
#include "tremmox/com.h"

namespace tremmox::api {

class CFactory final : public IClassFactory {
 public:
  // Starts with one reference, held by the caller.
  explicit CFactory(const ClassEntry& entry) : entry_(entry) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                           void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~CFactory() = default;

  std::atomic<int32_t> refCount_{1};
  const ClassEntry& entry_;
};

}  // namespace tremmox::api

#endif  // TREMMOX_API_CLASS_FACTORY_H
