// CTremmoxIface: one host object implementing ITremmox.
//
// Each object stands for one client and carries a process-wide owner number;
// the effects it creates are withdrawn when it closes or dies. Methods write
// their name to the diagnostic log, check their pointer and range arguments
// (E_INVALIDARG, nothing written), call the one engine of the process, and
// map its answer to a result code. The object takes no lock; no exception
// leaves a method.
#ifndef TREMMOX_API_TREMMOX_IFACE_H
#define TREMMOX_API_TREMMOX_IFACE_H

#include <atomic>
#include <cstdint>

#include "tremmox/itremmox.h"

namespace tremmox::api {

// Makes one object with one reference. E_OUTOFMEMORY (and null) when it
// cannot be allocated; nothing is counted or logged then.
HRESULT CreateTremmoxIface(void** object);

// Lifetime is reference-counted: the factory hands out the only first reference, and the last
// Release closes the owner and frees the object.
class CTremmoxIface final : public ITremmox {
 public:
  // Gives read access to the owner number passed to the engine's Reset and Close.
  int32_t ownerId() const { return ownerId_; }

  // Follows the IUnknown rules: a successful answer carries one added reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // When it returns 0, the object has already been freed.
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE TmGetApiVersion(int32_t* version) override;
  // The only method whose null-pointer refusal is not logged.
  HRESULT STDMETHODCALLTYPE TmGetStatus(int32_t* status) override;
  HRESULT STDMETHODCALLTYPE TmGetSerialNumber(char* serial, uint32_t size) override;
  // Returns S_OK also when no device is found, so callers must read *status.
  HRESULT STDMETHODCALLTYPE tmOpen(int32_t* status) override;
  HRESULT STDMETHODCALLTYPE tmReset() override;
  HRESULT STDMETHODCALLTYPE tmSetGain(uint32_t gain) override;
  HRESULT STDMETHODCALLTYPE tmCreateEffect(uint32_t* effectId) override;
  HRESULT STDMETHODCALLTYPE tmSetSimpleVibration(uint32_t effectId, uint32_t zones,
                                                 uint32_t start, uint32_t length,
                                                 uint8_t amplitude,
                                                 uint32_t* vibrationId) override;
  // Same as tmSetVibrationEx with looped 0.
  HRESULT STDMETHODCALLTYPE tmSetVibration(uint32_t effectId, uint32_t zones,
                                           const uint32_t* times, const uint8_t* amplitudes,
                                           uint32_t count, uint32_t* vibrationId) override;
  HRESULT STDMETHODCALLTYPE tmStartEffect(uint32_t effectId, uint32_t repeats) override;
  HRESULT STDMETHODCALLTYPE tmStopEffect(uint32_t effectId) override;
  HRESULT STDMETHODCALLTYPE tmPauseEffect(uint32_t effectId) override;
  HRESULT STDMETHODCALLTYPE tmResumeEffect(uint32_t effectId) override;
  HRESULT STDMETHODCALLTYPE tmUpdateSimpleVibration(uint32_t effectId, uint32_t vibrationId,
                                                    uint32_t zones, uint32_t start,
                                                    uint32_t length, uint8_t amplitude) override;
  HRESULT STDMETHODCALLTYPE tmUpdateVibration(uint32_t effectId, uint32_t vibrationId,
                                              uint32_t zones, const uint32_t* times,
                                              const uint8_t* amplitudes,
                                              uint32_t count) override;
  HRESULT STDMETHODCALLTYPE tmUpdateEffectAmplitudes(uint32_t effectId,
                                                     uint32_t percent) override;
  HRESULT STDMETHODCALLTYPE tmDeleteEffectVibration(uint32_t vibrationId) override;
  HRESULT STDMETHODCALLTYPE tmDeleteEffect(uint32_t effectId) override;
  // Also called by the final Release.
  HRESULT STDMETHODCALLTYPE tmClose() override;
  HRESULT STDMETHODCALLTYPE tmLoadEffectFromFile(uint32_t effectId, const char16_t* path,
                                                 uint32_t* errorCode) override;
  HRESULT STDMETHODCALLTYPE tmGetEffectLength(uint32_t effectId, uint32_t* length,
                                              uint8_t* infinite) override;
  HRESULT STDMETHODCALLTYPE tmValidateVibration(uint32_t* errorCode, uint32_t zones,
                                                uint32_t count, const uint32_t* times,
                                                const uint8_t* amplitudes) override;
  HRESULT STDMETHODCALLTYPE tmGetErrorDescriptionByCode(uint32_t errorCode, uint32_t langId,
                                                        char16_t* text) override;
  HRESULT STDMETHODCALLTYPE tmGetEffectInfo(uint32_t effectId, uint32_t* gain,
                                            uint32_t* vibrationCount) override;
  HRESULT STDMETHODCALLTYPE tmGetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount,
                                                  uint32_t* vibrationIds) override;
  // Same as tmGetVibrationInfoEx without the looped flag.
  HRESULT STDMETHODCALLTYPE tmGetVibrationInfo(uint32_t vibrationId, uint32_t* zones,
                                               uint32_t* pointCount) override;
  HRESULT STDMETHODCALLTYPE tmGetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount,
                                                 uint32_t* times, uint8_t* amplitudes) override;
  HRESULT STDMETHODCALLTYPE tmCloneEffect(uint32_t effectId, uint32_t* newEffectId) override;
  HRESULT STDMETHODCALLTYPE tmSetEffectGain(uint32_t effectId, uint32_t gain) override;
  // On any failure *vibrationId ends as 0.
  HRESULT STDMETHODCALLTYPE tmSetVibrationEx(uint32_t effectId, uint32_t zones, BOOL looped,
                                             const uint32_t* times, const uint8_t* amplitudes,
                                             uint32_t count, uint32_t* vibrationId) override;
  // looped is optional and may be null.
  HRESULT STDMETHODCALLTYPE tmGetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones,
                                                 BOOL* looped, uint32_t* pointCount) override;
  HRESULT STDMETHODCALLTYPE tmLoadEffectFromString(uint32_t effectId, const char* xml,
                                                   uint32_t* errorCode) override;
  HRESULT STDMETHODCALLTYPE tmGetMaxNonInfiniteVibrationLength(uint32_t* length) override;

 private:
  // The factory is the only code that can construct an object, so each one gets an owner number
  // and is counted as live.
  friend HRESULT CreateTremmoxIface(void** object);
  // Private, so an object never exists without the factory's bookkeeping.
  explicit CTremmoxIface(int32_t ownerId) : ownerId_(ownerId) {}
  // Private, so clients can neither delete an object nor keep one on the stack; only Release's
  // delete this ends it.
  ~CTremmoxIface() = default;

  // Starts at 1 so that the factory's object already holds the caller's reference without an
  // AddRef.
  std::atomic<int32_t> refCount_{1};
  // Fixed for the object's life, so Reset and Close always name the same owner.
  const int32_t ownerId_;
};

}  // namespace tremmox::api

#endif  // TREMMOX_API_TREMMOX_IFACE_H
