/*
 * Each ITremmox method runs its body inside Guarded, which turns an escaping exception into a
 * result code, and calls the process-wide engine returned by Engine(). Objects come only from
 * CreateTremmoxIface, which draws the next owner number from the server state and counts the
 * object as live; Release undoes that count, after closing the owner through tmClose, when the
 * last reference goes. An id of 0 means "none": the engine calls that make an effect or vibration
 * answer 0 when they fail. The simple vibration methods turn a start, length and amplitude into a
 * two-point curve with MakeTwoPoints. tmSetVibration and tmGetVibrationInfo log their own name and
 * then forward to their Ex forms.
 */
#include "api/tremmox_iface.h"

#include <new>
#include <string>

#include "api/debug_info.h"
#include "api/error_descriptions.h"
#include "api/server_state.h"
#include "effectfile/effect_loader.h"
#include "engine/validation.h"
#include "engine/vibro_engine.h"

namespace tremmox::api {
namespace {

using engine::Engine;

// Every diagnostic line of this file goes through here to the process's debug trace.
void Log(const char* message) { GetDebugInfo().Trace(message); }

// Runs a method body so that no exception leaves the component: running out
// of memory gives E_OUTOFMEMORY, anything else E_FAIL.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  // The body's own HRESULT passes through unchanged; only a thrown exception is mapped.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Engine answers 0 for done; anything else is a failure.
HRESULT FromEngineCode(int code) { return code == 0 ? S_OK : E_FAIL; }

// The two points of a constant vibration. The set variant starts at 0 when
// `length` is 0, so that validation refuses it as a zero-length vibration.
struct TwoPoints {
  // Start and end time of the curve, in that order; the second is INFINITE for an endless
  // vibration.
  uint32_t times[2];
  // Both points carry the same amplitude, so the vibration stays flat between them.
  uint8_t amplitudes[2];
};

// Example: first 100, length 50, amplitude 80 gives times {100, 150} and amplitudes {80, 80};
// length INFINITE gives times {100, INFINITE}.
TwoPoints MakeTwoPoints(uint32_t first, uint32_t length, uint8_t amplitude) {
  const uint32_t second = length == INFINITE ? INFINITE : first + length;  // wraps
  return TwoPoints{{first, second}, {amplitude, amplitude}};
}

}  // namespace

HRESULT CreateTremmoxIface(void** object) {
  // The owner number is the counter's value after the increment, so objects made one after another
  // get different numbers. The object starts with one reference, which becomes the caller's.
  auto* created = new (std::nothrow) CTremmoxIface(Server().ownerCounter.fetch_add(1) + 1);
  if (created == nullptr) {
    *object = nullptr;
    return E_OUTOFMEMORY;
  }
  // Counted only once allocation has succeeded; Release subtracts it again.
  Server().liveObjects.fetch_add(1);
  // The log result is dropped, so a failing trace cannot fail a creation that has already
  // succeeded.
  Guarded([] {
    Log("Constructed ok.");
    return S_OK;
  });
  *object = static_cast<ITremmox*>(created);
  return S_OK;
}

HRESULT CTremmoxIface::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Both interfaces are answered with the same ITremmox pointer, and each successful answer adds a
  // reference that the caller must release.
  if (IsEqualGUID(riid, IID_ITremmox) || IsEqualGUID(riid, IID_IUnknown)) {
    AddRef();
    *object = static_cast<ITremmox*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Returns the count after the increment, as fetch_add gives the old value.
ULONG CTremmoxIface::AddRef() { return static_cast<ULONG>(refCount_.fetch_add(1) + 1); }

ULONG CTremmoxIface::Release() {
  // fetch_sub returns the old value, so subtracting 1 gives the count that remains; only the call
  // that brings it to 0 goes on.
  const int32_t count = refCount_.fetch_sub(1) - 1;
  if (count != 0) return static_cast<ULONG>(count);
  // Close through the interface, so that "tmClose" is logged like a call.
  tmClose();
  Guarded([] {
    Log("Destructed ok.");
    return S_OK;
  });
  // The live count is lowered before the object is freed; nothing may touch members after delete
  // this.
  Server().liveObjects.fetch_sub(1);
  delete this;
  return 0;
}

HRESULT CTremmoxIface::TmGetApiVersion(int32_t* version) {
  return Guarded([&] {
    Log("TmGetApiVersion");
    if (version == nullptr) return E_INVALIDARG;
    *version = kApiVersion;
    return S_OK;
  });
}

HRESULT CTremmoxIface::TmGetStatus(int32_t* status) {
  // The only method that checks before it logs, and logs the outcome.
  if (status == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    std::string accessProblem;
    *status = Engine().GetStatus(&accessProblem);
    // An open seat with no effects still counts as connected.
    if (*status == kStatusOpen || *status == kStatusNoEffects) {
      Log("TmGetStatus - connected");
    } else if (accessProblem.empty()) {
      Log("TmGetStatus - NOT connected");
    } else {
      // A seat is there but may not be opened: say why rather than "no seat".
      Log(("TmGetStatus - NOT connected: " + accessProblem).c_str());
    }
    // S_OK in every case: the state is reported through *status, not through the result.
    return S_OK;
  });
}

HRESULT CTremmoxIface::TmGetSerialNumber(char* serial, uint32_t size) {
  return Guarded([&] {
    Log("TmGetSerialNumber");
    // A buffer smaller than kMinSerialBufferSize is refused before the engine writes anything.
    if (serial == nullptr || size < kMinSerialBufferSize) return E_INVALIDARG;
    return Engine().GetSerialNumber(serial, size) ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmOpen(int32_t* status) {
  return Guarded([&] {
    Log("tmOpen");
    if (status == nullptr) return E_INVALIDARG;
    *status = Engine().Open();
    // Finding no device is still S_OK, so callers must read *status to tell an open seat from a
    // missing one; any other status is written and gives E_FAIL.
    return *status == kStatusOpen || *status == kStatusNoDevice ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmReset() {
  return Guarded([&] {
    Log("tmReset");
    // The reset is made for this object's owner number.
    Engine().Reset(ownerId_);
    return S_OK;
  });
}

HRESULT CTremmoxIface::tmSetGain(uint32_t gain) {
  return Guarded([&] {
    Log("tmSetGain");
    // kMaxGain itself is accepted; only larger values are refused.
    if (gain > kMaxGain) return E_INVALIDARG;
    Engine().SetGain(gain);
    return S_OK;
  });
}

HRESULT CTremmoxIface::tmCreateEffect(uint32_t* effectId) {
  return Guarded([&] {
    Log("tmCreateEffect");
    if (effectId == nullptr) return E_INVALIDARG;
    *effectId = Engine().CreateEffect(ownerId_);
    // A zero id from the engine means no effect was made.
    return *effectId != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmSetSimpleVibration(uint32_t effectId, uint32_t zones, uint32_t start,
                                            uint32_t length, uint8_t amplitude,
                                            uint32_t* vibrationId) {
  return Guarded([&] {
    Log("tmSetSimpleVibration");
    if (vibrationId == nullptr || effectId == 0) return E_INVALIDARG;
    // A length of 0 forces the start to 0, so both points fall at time 0 and the engine's checks
    // refuse the curve. Zones are not checked here, and the vibration is never looped.
    const TwoPoints points = MakeTwoPoints(length != 0 ? start : 0, length, amplitude);
    *vibrationId =
        Engine().SetVibration(effectId, zones, 0, points.times, points.amplitudes, 2);
    return *vibrationId != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmSetVibration(uint32_t effectId, uint32_t zones,
                                      const uint32_t* times, const uint8_t* amplitudes,
                                      uint32_t count, uint32_t* vibrationId) {
  const HRESULT logged = Guarded([] {
    Log("tmSetVibration");
    return S_OK;
  });
  // If logging threw, the mapped code is returned and nothing is forwarded.
  if (FAILED(logged)) return logged;
  // Forwarding with looped 0 makes one call write two log lines: this name and then
  // "tmSetVibrationEx".
  return tmSetVibrationEx(effectId, zones, 0, times, amplitudes, count, vibrationId);
}

HRESULT CTremmoxIface::tmStartEffect(uint32_t effectId, uint32_t repeats) {
  return Guarded([&] {
    Log("tmStartEffect");
    // A repeat count of 0 is refused here; every other value goes to the engine.
    if (effectId == 0 || repeats == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().StartEffect(effectId, repeats));
  });
}

HRESULT CTremmoxIface::tmStopEffect(uint32_t effectId) {
  return Guarded([&] {
    Log("tmStopEffect");
    if (effectId == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().StopEffect(effectId));
  });
}

HRESULT CTremmoxIface::tmPauseEffect(uint32_t effectId) {
  return Guarded([&] {
    Log("tmPauseEffect");
    if (effectId == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().PauseEffect(effectId));
  });
}

HRESULT CTremmoxIface::tmResumeEffect(uint32_t effectId) {
  return Guarded([&] {
    Log("tmResumeEffect");
    if (effectId == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().ResumeEffect(effectId));
  });
}

HRESULT CTremmoxIface::tmUpdateSimpleVibration(uint32_t effectId, uint32_t vibrationId,
                                               uint32_t zones, uint32_t start, uint32_t length,
                                               uint8_t amplitude) {
  return Guarded([&] {
    Log("tmUpdateSimpleVibration");
    // Unlike tmSetSimpleVibration, zones 0 and length 0 are refused here, and the start is used as
    // given.
    if (effectId == 0 || vibrationId == 0 || zones == 0 || length == 0) return E_INVALIDARG;
    const TwoPoints points = MakeTwoPoints(start, length, amplitude);
    return FromEngineCode(Engine().UpdateVibration(effectId, vibrationId, zones, points.times,
                                                   points.amplitudes, 2));
  });
}

HRESULT CTremmoxIface::tmUpdateVibration(uint32_t effectId, uint32_t vibrationId,
                                         uint32_t zones, const uint32_t* times,
                                         const uint8_t* amplitudes, uint32_t count) {
  return Guarded([&] {
    Log("tmUpdateVibration");
    if (effectId == 0 || vibrationId == 0 || zones == 0 || times == nullptr ||
        amplitudes == nullptr || count == 0) {
      return E_INVALIDARG;
    }
    // This inner catch turns every engine exception, out of memory included, into E_FAIL before
    // Guarded can map it.
    try {
      return FromEngineCode(
          Engine().UpdateVibration(effectId, vibrationId, zones, times, amplitudes, count));
    } catch (...) {
      return E_FAIL;
    }
  });
}

HRESULT CTremmoxIface::tmUpdateEffectAmplitudes(uint32_t effectId, uint32_t percent) {
  return Guarded([&] {
    Log("tmUpdateEffectAmplitudes");
    if (effectId == 0) return E_INVALIDARG;
    // The percentage goes to the engine without a range check.
    return FromEngineCode(Engine().UpdateEffectAmplitudes(effectId, percent));
  });
}

HRESULT CTremmoxIface::tmDeleteEffectVibration(uint32_t vibrationId) {
  return Guarded([&] {
    Log("tmDeleteEffectVibration");
    if (vibrationId == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().DeleteEffectVibration(vibrationId));
  });
}

HRESULT CTremmoxIface::tmDeleteEffect(uint32_t effectId) {
  return Guarded([&] {
    Log("tmDeleteEffect");
    if (effectId == 0) return E_INVALIDARG;
    return FromEngineCode(Engine().DeleteEffect(effectId));
  });
}

HRESULT CTremmoxIface::tmClose() {
  return Guarded([&] {
    Log("tmClose");
    // The engine is closed for this owner only; Release comes here as well.
    Engine().Close(ownerId_);
    return S_OK;
  });
}

HRESULT CTremmoxIface::tmLoadEffectFromFile(uint32_t effectId, const char16_t* path,
                                            uint32_t* errorCode) {
  return Guarded([&] {
    Log("tmLoadEffectFromFile");
    if (effectId == 0 || path == nullptr) return E_INVALIDARG;
    const uint32_t code = effectfile::LoadEffectFromFile(Engine(), effectId, path);
    // The error code is optional; when asked for, it is written on success and on failure alike.
    if (errorCode != nullptr) *errorCode = code;
    return code == 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmGetEffectLength(uint32_t effectId, uint32_t* length,
                                         uint8_t* infinite) {
  return Guarded([&] {
    Log("tmGetEffectLength");
    if (effectId == 0 || length == nullptr || infinite == nullptr) return E_INVALIDARG;
    *length = Engine().GetEffectLength(effectId, infinite);
    return S_OK;
  });
}

HRESULT CTremmoxIface::tmValidateVibration(uint32_t* errorCode, uint32_t zones, uint32_t count,
                                           const uint32_t* times, const uint8_t* amplitudes) {
  return Guarded([&] {
    Log("tmValidateVibration");
    if (errorCode == nullptr || times == nullptr || amplitudes == nullptr) return E_INVALIDARG;
    *errorCode = engine::ValidateVibration(zones, count, times, amplitudes);
    return *errorCode == 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmGetErrorDescriptionByCode(uint32_t errorCode, uint32_t langId,
                                                   char16_t* text) {
  return Guarded([&] {
    Log("tmGetErrorDescriptionByCode");
    if (text == nullptr) return E_INVALIDARG;
    // A code the lookup does not know gives E_FAIL.
    return GetErrorDescriptionByCode(errorCode, langId, text) ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmGetEffectInfo(uint32_t effectId, uint32_t* gain,
                                       uint32_t* vibrationCount) {
  return Guarded([&] {
    Log("tmGetEffectInfo");
    if (gain == nullptr || vibrationCount == nullptr) return E_INVALIDARG;
    // The effect id is not checked here, so an unknown id reaches the engine and comes back as
    // E_INVALIDARG.
    return Engine().GetEffectInfo(effectId, gain, vibrationCount) ? S_OK : E_INVALIDARG;
  });
}

HRESULT CTremmoxIface::tmGetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount,
                                             uint32_t* vibrationIds) {
  return Guarded([&] {
    Log("tmGetEffectVibrations");
    if (vibrationCount == nullptr || vibrationIds == nullptr) return E_INVALIDARG;
    return Engine().GetEffectVibrations(effectId, vibrationCount, vibrationIds) ? S_OK
                                                                                 : E_INVALIDARG;
  });
}

HRESULT CTremmoxIface::tmGetVibrationInfo(uint32_t vibrationId, uint32_t* zones,
                                          uint32_t* pointCount) {
  const HRESULT logged = Guarded([] {
    Log("tmGetVibrationInfo");
    return S_OK;
  });
  if (FAILED(logged)) return logged;
  // Passing null for looped relies on tmGetVibrationInfoEx treating it as optional, since only
  // zones and pointCount are checked there.
  return tmGetVibrationInfoEx(vibrationId, zones, nullptr, pointCount);
}

HRESULT CTremmoxIface::tmGetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount,
                                            uint32_t* times, uint8_t* amplitudes) {
  return Guarded([&] {
    Log("tmGetVibrationPoints");
    if (pointCount == nullptr || times == nullptr || amplitudes == nullptr) return E_INVALIDARG;
    // Any engine refusal, an unknown vibration id included, is reported as E_INVALIDARG.
    return Engine().GetVibrationPoints(vibrationId, pointCount, times, amplitudes)
               ? S_OK
               : E_INVALIDARG;
  });
}

HRESULT CTremmoxIface::tmCloneEffect(uint32_t effectId, uint32_t* newEffectId) {
  return Guarded([&] {
    Log("tmCloneEffect");
    if (newEffectId == nullptr) return E_INVALIDARG;
    // On success the engine writes the id of the copy to *newEffectId.
    return Engine().CloneEffect(effectId, newEffectId) ? S_OK : E_INVALIDARG;
  });
}

HRESULT CTremmoxIface::tmSetEffectGain(uint32_t effectId, uint32_t gain) {
  return Guarded([&] {
    Log("tmSetEffectGain");
    if (gain > kMaxGain) return E_INVALIDARG;
    // Same gain bound as tmSetGain; an engine refusal here gives E_FAIL, not E_INVALIDARG.
    return Engine().SetEffectGain(effectId, gain) ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmSetVibrationEx(uint32_t effectId, uint32_t zones, BOOL looped,
                                        const uint32_t* times, const uint8_t* amplitudes,
                                        uint32_t count, uint32_t* vibrationId) {
  return Guarded([&] {
    Log("tmSetVibrationEx");
    // Zones and count are left to the engine to judge.
    if (vibrationId == nullptr || times == nullptr || amplitudes == nullptr || effectId == 0) {
      return E_INVALIDARG;
    }
    try {
      *vibrationId = Engine().SetVibration(effectId, zones, looped, times, amplitudes, count);
    } catch (...) {
      *vibrationId = 0;
      return E_FAIL;
    }
    return *vibrationId != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmGetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones,
                                            BOOL* looped, uint32_t* pointCount) {
  return Guarded([&] {
    Log("tmGetVibrationInfoEx");
    // looped may be null; only zones and pointCount are required.
    if (zones == nullptr || pointCount == nullptr) return E_INVALIDARG;
    return Engine().GetVibrationInfoEx(vibrationId, zones, looped, pointCount) ? S_OK
                                                                               : E_INVALIDARG;
  });
}

HRESULT CTremmoxIface::tmLoadEffectFromString(uint32_t effectId, const char* xml,
                                              uint32_t* errorCode) {
  return Guarded([&] {
    Log("tmLoadEffectFromString");
    if (effectId == 0 || xml == nullptr) return E_INVALIDARG;
    const uint32_t code = effectfile::LoadEffectFromString(Engine(), effectId, xml);
    if (errorCode != nullptr) *errorCode = code;
    // Same contract as tmLoadEffectFromFile, with the effect read from a string instead of a file.
    return code == 0 ? S_OK : E_FAIL;
  });
}

HRESULT CTremmoxIface::tmGetMaxNonInfiniteVibrationLength(uint32_t* length) {
  return Guarded([&] {
    Log("tmGetMaxNonInfiniteVibrationLength");
    if (length == nullptr) return E_INVALIDARG;
    *length = engine::VibroEngine::GetMaxNonInfiniteVibrationLength();
    return S_OK;
  });
}

}  // namespace tremmox::api
