// Component activation for host programs: creates an object of a registered
// in-process class. Link with libtremmox-activation.
#ifndef TREMMOX_ACTIVATION_H
#define TREMMOX_ACTIVATION_H

#include "tremmox/com.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

extern "C" {

// Reads the class's InprocServer32 path from the registry store (root from
// TREMMOX_REGISTRY_DIR, else the user's XDG data directory), loads that
// library (it stays loaded for the life of the process), asks its
// DllGetClassObject for the class factory, creates the object with the
// requested interface and releases the factory.
//
// Returns S_OK and the object in *object, or:
//   E_POINTER                  object is null
//   CLASS_E_NOAGGREGATION      outer is not null
//   REGDB_E_CLASSNOTREG        the class is not registered, or its library
//                              cannot be loaded or lacks DllGetClassObject
//   any failure of the server's DllGetClassObject or CreateInstance
// *object is null on every failure. Thread-safe.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);

}

#endif  // TREMMOX_ACTIVATION_H
