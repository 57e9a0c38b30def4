// Component activation for host programs: creates an object of a registered
// in-process class. Link with libtremmox-activation.
#ifndef TREMMOX_ACTIVATION_H
#define TREMMOX_ACTIVATION_H

#include "tremmox/com.h"

#define TREMMOX_ACTIVATION_API __attribute__((visibility("default")))

// Context flag for an in-process server, the only kind this activation
// serves; a context without it finds no server.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

extern "C" {

// Reads the class's InprocServer32 path from the registry store (root from
// TREMMOX_REGISTRY_DIR, else the user's XDG data directory): the default
// value of HKEY_CLASSES_ROOT "CLSID\{GUID}\InprocServer32", the GUID
// written in upper case with braces. Loads that library (RTLD_NOW |
// RTLD_LOCAL; it stays loaded for the life of the process and is loaded once
// per path), asks its DllGetClassObject for IClassFactory, creates the
// object with the requested interface and releases the factory.
//
// Returns S_OK and the object in *object (one reference, owned by the
// caller, who Releases it), or:
//   E_POINTER                  object is null
//   CLASS_E_NOAGGREGATION      outer is not null (nothing is loaded)
//   REGDB_E_CLASSNOTREG        context lacks CLSCTX_INPROC_SERVER; the class
//                              or its InprocServer32 path is not in the
//                              store; its library cannot be loaded or lacks
//                              DllGetClassObject
//   E_FAIL                     the server reported success without an object
//   any failure of the server's DllGetClassObject or CreateInstance,
//   unchanged
// *object is null on every failure; TmGetActivationError then says why.
//
// Thread-safe. Blocks while the registry store is read and, on the first
// activation of a library, while it is loaded and its static initialisers
// run; no lock of this layer is held while the server's code runs.
TREMMOX_ACTIVATION_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer,
                                                DWORD context, REFIID riid, void** object);

// Why the calling thread's last CoCreateInstance failed, in words (for
// example "cannot load /opt/x/libtmApi.so: ...: No such file or directory");
// an empty string after a success or before any call. The text belongs to the
// calling thread and stays valid until its next CoCreateInstance.
TREMMOX_ACTIVATION_API const char* TmGetActivationError();

}

#endif  // TREMMOX_ACTIVATION_H
