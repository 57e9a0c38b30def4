// ITremmox: the one interface of the Tremmox seat effects library, with its
// class and interface identifiers and the codes its methods report.
//
// Slot order and parameter order are the binary contract: a host calls the
// methods by slot. Slots 32 to 35 come after all the others, so a host whose
// declaration stops at slot 31 keeps working.
#ifndef TREMMOX_ITREMMOX_H
#define TREMMOX_ITREMMOX_H

#include <cstdint>

#include "tremmox/com.h"

// {22420DBA-2927-4D71-B6B8-028982A62B72}
inline constexpr CLSID CLSID_Tremmox = {
    0x22420DBA, 0x2927, 0x4D71, {0xB6, 0xB8, 0x02, 0x89, 0x82, 0xA6, 0x2B, 0x72}};
// {0AC11AE4-C1F7-4FA8-B85B-3789EDAA583A}
inline constexpr IID IID_ITremmox = {
    0x0AC11AE4, 0xC1F7, 0x4FA8, {0xB8, 0x5B, 0x37, 0x89, 0xED, 0xAA, 0x58, 0x3A}};

// As the last point time of a vibration: its amplitude holds for ever.
// As a repeat count: the effect repeats endlessly.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

namespace tremmox {

constexpr int32_t kApiVersion = 25;
constexpr uint32_t kMaxNonInfiniteTime = 1000000;
constexpr uint32_t kMaxGain = 100;
constexpr uint32_t kMinSerialBufferSize = 41;    // characters, terminator included
constexpr uint32_t kErrorTextUnits = 96;         // UTF-16 units, terminator included
constexpr uint32_t kLangRussian = 1049;

// Zone bits of the seat's six motors, in the order of the output report.
constexpr uint32_t kZone1 = 0x200;  // cushion
constexpr uint32_t kZone2 = 0x002;
constexpr uint32_t kZone3 = 0x400;  // lower back
constexpr uint32_t kZone4 = 0x004;
constexpr uint32_t kZone5 = 0x800;  // upper back
constexpr uint32_t kZone6 = 0x008;
constexpr uint32_t kAllZones = 0x0E0E;

// Answers of tmOpen and TmGetStatus.
enum Status : int32_t {
  kStatusOpen = 0,            // open (tmOpen) or present with effects (TmGetStatus)
  kStatusNoEffects = 1,       // present, the effect store is empty (TmGetStatus only)
  kStatusNoDevice = 2,        // no supported seat found
  kStatusTimerFailed = 3,     // the playback timer did not start (tmOpen only)
  kStatusReportTooLong = 4,   // the seat's output report is longer than 9 bytes
};

// Engine error codes, reported through errorCode out-parameters.
// 1 to 14 are the XML parser's own error identifiers, passed on unchanged.
enum ErrorCode : uint32_t {
  kErrNone = 0,
  kErrXmlGeneral = 1,
  kErrXmlOpeningFile = 2,
  kErrXmlElement = 3,
  kErrXmlElementName = 4,
  kErrXmlElementValue = 5,
  kErrXmlAttributes = 6,
  kErrXmlEmptyTag = 7,
  kErrXmlEndTag = 8,
  kErrXmlUnknown = 9,
  kErrXmlComment = 10,
  kErrXmlDeclaration = 11,
  kErrXmlDocumentEmpty = 12,
  kErrXmlEmbeddedNull = 13,
  kErrXmlCdata = 14,
  kErrPathNotConvertible = 50,
  kErrWrongRoot = 51,
  kErrZonesMissing = 52,
  kErrZonesUnrecognized = 53,
  kErrPointAttributeUnrecognized = 54,
  kErrPointAttributeNotUnique = 55,
  kErrAmplitudeOrTimeMissing = 56,
  kErrAmplitudeOrTimeUnrecognized = 57,
  kErrUnknownPointElement = 58,
  kErrPointMissing = 59,
  kErrUnknownVibrationElement = 60,
  kErrNoVibrations = 61,
  kErrEffectNotFound = 62,
  kErrZeroDuration = 63,
  kErrValidationException = 80,
  kErrNoZones = 81,
  kErrZeroLength = 82,
  kErrTooFewPoints = 83,
  kErrInfiniteNotLast = 84,
  kErrInfiniteAmplitudeDiffers = 85,
  kErrInfiniteZeroAmplitude = 86,
  kErrTimeDecreasing = 87,
  kErrThreeEqualTimes = 88,
  kErrTimeOutOfRange = 89,
};

}  // namespace tremmox

// Every method returns S_OK, E_INVALIDARG or E_FAIL. Pointer and range checks
// come first and return E_INVALIDARG with no out-parameter written. The
// caller owns every array on both sides of a call; the library copies what it
// needs and keeps no pointer.
struct ITremmox : IUnknown {
  // 3: writes the API version (25).
  virtual HRESULT STDMETHODCALLTYPE TmGetApiVersion(int32_t* version) = 0;
  // 4: writes the seat status (0 or 1 present, 2 absent, 4 not usable).
  virtual HRESULT STDMETHODCALLTYPE TmGetStatus(int32_t* status) = 0;
  // 5: copies the seat's serial number; size is in characters, at least 41.
  virtual HRESULT STDMETHODCALLTYPE TmGetSerialNumber(char* serial, uint32_t size) = 0;
  // 6: starts the playback timer and opens the seat; S_OK for status 0 or 2.
  virtual HRESULT STDMETHODCALLTYPE tmOpen(int32_t* status) = 0;
  // 7: removes this object's effects; the seat stays open.
  virtual HRESULT STDMETHODCALLTYPE tmReset() = 0;
  // 8: overall gain in percent, 0 to 100.
  virtual HRESULT STDMETHODCALLTYPE tmSetGain(uint32_t gain) = 0;
  // 9: creates an empty effect owned by this object.
  virtual HRESULT STDMETHODCALLTYPE tmCreateEffect(uint32_t* effectId) = 0;
  // 10: adds a constant vibration from start for length ms (INFINITE: for ever).
  virtual HRESULT STDMETHODCALLTYPE tmSetSimpleVibration(uint32_t effectId, uint32_t zones,
                                                         uint32_t start, uint32_t length,
                                                         uint8_t amplitude,
                                                         uint32_t* vibrationId) = 0;
  // 11: adds a vibration of count points; same as tmSetVibrationEx, not looped.
  virtual HRESULT STDMETHODCALLTYPE tmSetVibration(uint32_t effectId, uint32_t zones,
                                                   const uint32_t* times,
                                                   const uint8_t* amplitudes, uint32_t count,
                                                   uint32_t* vibrationId) = 0;
  // 12: plays the effect repeats times (INFINITE: endlessly).
  virtual HRESULT STDMETHODCALLTYPE tmStartEffect(uint32_t effectId, uint32_t repeats) = 0;
  // 13-15
  virtual HRESULT STDMETHODCALLTYPE tmStopEffect(uint32_t effectId) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmPauseEffect(uint32_t effectId) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmResumeEffect(uint32_t effectId) = 0;
  // 16: replaces a vibration's points by a constant from start for length ms.
  virtual HRESULT STDMETHODCALLTYPE tmUpdateSimpleVibration(uint32_t effectId,
                                                            uint32_t vibrationId,
                                                            uint32_t zones, uint32_t start,
                                                            uint32_t length,
                                                            uint8_t amplitude) = 0;
  // 17: replaces a vibration's zones and points; its looped flag stays.
  virtual HRESULT STDMETHODCALLTYPE tmUpdateVibration(uint32_t effectId, uint32_t vibrationId,
                                                      uint32_t zones, const uint32_t* times,
                                                      const uint8_t* amplitudes,
                                                      uint32_t count) = 0;
  // 18: scales every stored amplitude of the effect by percent (compounds).
  virtual HRESULT STDMETHODCALLTYPE tmUpdateEffectAmplitudes(uint32_t effectId,
                                                             uint32_t percent) = 0;
  // 19-21
  virtual HRESULT STDMETHODCALLTYPE tmDeleteEffectVibration(uint32_t vibrationId) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmDeleteEffect(uint32_t effectId) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmClose() = 0;
  // 22: replaces the effect by the one described in an XML file (UTF-16 path).
  // errorCode may be null.
  virtual HRESULT STDMETHODCALLTYPE tmLoadEffectFromFile(uint32_t effectId,
                                                         const char16_t* path,
                                                         uint32_t* errorCode) = 0;
  // 23: longest finite time of the effect's non-looped vibrations; sets
  // *infinite to 1 when one of them holds for ever (preset it to 0).
  virtual HRESULT STDMETHODCALLTYPE tmGetEffectLength(uint32_t effectId, uint32_t* length,
                                                      uint8_t* infinite) = 0;
  // 24: the engine error code of a vibration (0 when valid).
  virtual HRESULT STDMETHODCALLTYPE tmValidateVibration(uint32_t* errorCode, uint32_t zones,
                                                        uint32_t count, const uint32_t* times,
                                                        const uint8_t* amplitudes) = 0;
  // 25: text of an error code; langId 1049 gives Russian. text must hold 96 units.
  virtual HRESULT STDMETHODCALLTYPE tmGetErrorDescriptionByCode(uint32_t errorCode,
                                                                uint32_t langId,
                                                                char16_t* text) = 0;
  // 26-27: E_INVALIDARG when no effect has the identifier.
  virtual HRESULT STDMETHODCALLTYPE tmGetEffectInfo(uint32_t effectId, uint32_t* gain,
                                                    uint32_t* vibrationCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmGetEffectVibrations(uint32_t effectId,
                                                          uint32_t* vibrationCount,
                                                          uint32_t* vibrationIds) = 0;
  // 28-29: outputs untouched when no vibration has the identifier.
  virtual HRESULT STDMETHODCALLTYPE tmGetVibrationInfo(uint32_t vibrationId, uint32_t* zones,
                                                       uint32_t* pointCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE tmGetVibrationPoints(uint32_t vibrationId,
                                                         uint32_t* pointCount, uint32_t* times,
                                                         uint8_t* amplitudes) = 0;
  // 30: copies an effect; the copy keeps the source's owner.
  virtual HRESULT STDMETHODCALLTYPE tmCloneEffect(uint32_t effectId,
                                                  uint32_t* newEffectId) = 0;
  // 31: effect gain in percent, 0 to 100.
  virtual HRESULT STDMETHODCALLTYPE tmSetEffectGain(uint32_t effectId, uint32_t gain) = 0;
  // 32: adds a vibration; looped non-zero replays its points until the cycle ends.
  virtual HRESULT STDMETHODCALLTYPE tmSetVibrationEx(uint32_t effectId, uint32_t zones,
                                                     BOOL looped, const uint32_t* times,
                                                     const uint8_t* amplitudes, uint32_t count,
                                                     uint32_t* vibrationId) = 0;
  // 33: looped may be null.
  virtual HRESULT STDMETHODCALLTYPE tmGetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones,
                                                         BOOL* looped,
                                                         uint32_t* pointCount) = 0;
  // 34: as tmLoadEffectFromFile, from 8-bit XML text.
  virtual HRESULT STDMETHODCALLTYPE tmLoadEffectFromString(uint32_t effectId, const char* xml,
                                                           uint32_t* errorCode) = 0;
  // 35: writes 1000000.
  virtual HRESULT STDMETHODCALLTYPE tmGetMaxNonInfiniteVibrationLength(uint32_t* length) = 0;
};

#endif  // TREMMOX_ITREMMOX_H
