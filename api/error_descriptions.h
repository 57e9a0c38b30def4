// Texts of the engine error codes, in English and Russian.
#ifndef TREMMOX_API_ERROR_DESCRIPTIONS_H
#define TREMMOX_API_ERROR_DESCRIPTIONS_H

#include <cstdint>
#include <string_view>

namespace tremmox::api {

// The text of `errorCode` in the language `langId` (1049: Russian, any other
// value: English); codes without a text of their own give "Unknown error
// code". The view points to static storage and is zero-terminated.
std::u16string_view ErrorDescription(uint32_t errorCode, uint32_t langId);

// Copies that text with its terminating zero into `text`, which must hold
// 96 UTF-16 units (the longest text is 95). Always succeeds.
bool GetErrorDescriptionByCode(uint32_t errorCode, uint32_t langId, char16_t* text);

}  // namespace tremmox::api

#endif  // TREMMOX_API_ERROR_DESCRIPTIONS_H
