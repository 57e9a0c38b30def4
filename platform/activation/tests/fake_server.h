// The test server's classes and interface, shared by the server module and
// the tests that activate it.
#ifndef TREMMOX_PLATFORM_ACTIVATION_TESTS_FAKE_SERVER_H
#define TREMMOX_PLATFORM_ACTIVATION_TESTS_FAKE_SERVER_H

#include <cstdint>

#include "tremmox/com.h"

namespace fake_server {

// Served: objects offer IFakeCounter.
inline constexpr CLSID kWorkingClass = {
    0x5E7A0001, 0x1D2C, 0x4B3A, {0x9F, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x01}};
// Served, but the factory's CreateInstance fails with kCreateFailure.
inline constexpr CLSID kFailingClass = {
    0x5E7A0002, 0x1D2C, 0x4B3A, {0x9F, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x02}};
// Not served: DllGetClassObject answers CLASS_E_CLASSNOTAVAILABLE.
inline constexpr CLSID kUnservedClass = {
    0x5E7A0003, 0x1D2C, 0x4B3A, {0x9F, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x03}};

inline constexpr IID kCounterInterface = {
    0x5E7A1001, 0x1D2C, 0x4B3A, {0x9F, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x10}};

constexpr HRESULT kCreateFailure = static_cast<HRESULT>(0x8004AA01u);

// The result of DllRegisterServer / DllUnregisterServer when the registry
// store cannot be written.
constexpr HRESULT kRegistrationFailure = static_cast<HRESULT>(0x80070005u);

struct IFakeCounter : IUnknown {
  // Adds one to the object's own counter and returns the new value.
  virtual int32_t STDMETHODCALLTYPE Increment() = 0;
};

}  // namespace fake_server

// Extra exports of the test server, read by the tests through dlsym.
extern "C" {
using FakeServerCountFn = int32_t (*)();
// FakeServerLiveObjects, FakeServerLiveFactories, FakeServerCreateCalls
}

#endif  // TREMMOX_PLATFORM_ACTIVATION_TESTS_FAKE_SERVER_H
