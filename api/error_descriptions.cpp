/*
 * Maps engine error codes to fixed English or Russian texts through a constant table sorted by
 * code. ErrorDescription binary-searches that table and falls back to a shared "Unknown error
 * code" row. GetErrorDescriptionByCode copies the chosen text, terminator included, into the
 * caller's buffer. Compile-time checks keep the table sorted and every text shorter than the
 * buffer, so both the search and the copy stay within bounds.
 */
#include "api/error_descriptions.h"

#include <algorithm>

#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

// One row: a code and its two texts, each a view of a static literal.
struct Description {
  uint32_t code;
  std::u16string_view english;
  std::u16string_view russian;
};

// Sorted by code. Every literal is zero-terminated in static storage.
constexpr Description kDescriptions[] = {
    {0, u"No error", u"Нет ошибки"},
    {1, u"Error loading effect XML file", u"Ошибка при загрузке эффекта из файла XML"},
    {2, u"Failed to open file", u"Не удалось открыть файл"},
    {3, u"Error parsing XML Element", u"Ошибка разбора XML"},
    {4, u"Failed to read XML Element name", u"Ошибка с именем элемента XML"},
    {5, u"Error reading XML Element value", u"Ошибка со значением элемента XML"},
    {6, u"Error reading XML Attributes", u"Ошибка с атрибутом XML"},
    {7, u"Error: empty XML tag", u"Пустой тег"},
    {8, u"Error reading XML end tag", u"Не найден закрывающий тег"},
    {9, u"Error parsing XML Unknown", u"Ошибка с оформлением тега"},
    {10, u"Error parsing XML Comment", u"Ошибка с комментарием"},
    {11, u"Error parsing XML Declaration", u"Ошибка с заголовком XML-документа"},
    {12, u"Error XML document empty", u"Пустой XML документ"},
    {13, u"Error null (0) or unexpected EOF found in input XML stream",
     u"Ошибка конца файла или нулевого символа"},
    {14, u"Error parsing XML CDATA", u"Ошибка секции CDATA"},
    {51, u"Incorrect root element (not 'tremmox_vibro_effect')",
     u"Неверный корневой элемент (не 'tremmox_vibro_effect')"},
    {52, u"Vibration zones attribute not found", u"Атрибут виброзон не найден"},
    {53, u"Vibration zones attribute not recognized", u"Значение атрибута виброзон не распознано"},
    {54, u"Vibration point attribute not recognized", u"Элемент точки вибрации не распознан"},
    {55, u"Vibration point attribute not unique", u"Элемент точки вибрации не уникален"},
    {56, u"Amplitude or time attribute not found", u"Атрибут амплитуды и/или времени не найден"},
    {57, u"Amplitude or time attribute not recognized",
     u"Значение атрибута амплитуды и/или времени не распознано"},
    {58, u"Unknown element in vibration point description",
     u"Неизвестный тег в описании точки вибрации"},
    {59, u"Vibration point element is missing", u"Элемент одной из точек вибрации не найден"},
    {60, u"Unknown element in vibration description", u"Неизвестный тег в описании вибрации"},
    {61, u"No vibrations", u"Эффект не содержит вибраций"},
    {62, u"Effect not found", u"Эффект с таким дескриптором не найден"},
    {63, u"Effect is of zero duration", u"Эффект имеет нулевую длительность"},
    {80, u"Exception validating vibration", u"Ошибка (exception) в процессе проверки вибрации"},
    {81, u"No vibration zones", u"Для вибрации не указано ни одной виброзоны"},
    {82, u"Vibration length is zero", u"Нулевая длительность вибрации"},
    {83, u"There must be at least two vibration points, or one with INFINITE time",
     u"Должно быть минимум 2 точки вибрации, или 1 со временем бесконечность"},
    {84, u"Vibration point with INFINITE time may be last or single only",
     u"Бесконечность может быть последней или единственной засечкой времени"},
    {85,
     u"Vibration point with INFINITE time should not differ in amplitude with previous "
     u"vibration point",
     u"Если бесконечность есть, то амплитуда должна быть такой же, как на предыдущей засечке"},
    {86, u"Vibration point with INFINITE time should not have zero amplitude",
     u"Амплитуда у бесконечной вибрации нулевая"},
    {87, u"Subsequent time must not be less than previous (except last INFINITE time)",
     u"Последующая засечка должна быть равной предыдущей или больше ее"},
    {88, u"There must not be three or more equal times",
     u"Не допускается подряд три и более одинаковых засечек времени"},
    {89, u"Non-INFINITE time out of range", u"Время (не бесконечное) вне диапазона"},
};

// Shared fallback for codes without a row, such as 15 or 64; its code field is never compared.
constexpr Description kUnknown = {0, u"Unknown error code", u"Неизвестный код ошибки"};

// lower_bound needs ascending codes; an edit that breaks the order fails to compile instead of
// returning wrong texts.
static_assert(std::ranges::is_sorted(kDescriptions, {}, &Description::code));
// The limit is strict, which leaves one unit for the terminator that GetErrorDescriptionByCode
// copies.
static_assert(std::ranges::all_of(kDescriptions, [](const Description& d) {
  return d.english.size() < kErrorTextUnits && d.russian.size() < kErrorTextUnits;
}));

}  // namespace

std::u16string_view ErrorDescription(uint32_t errorCode, uint32_t langId) {
  // lower_bound yields the first row whose code is at least errorCode. For 52 that is row 52
  // itself. For 20 it is row 51, whose code differs, so kUnknown is used. For 90 it is the end of
  // the table.
  const auto it = std::ranges::lower_bound(kDescriptions, errorCode, {}, &Description::code);
  const Description& d =
      (it != std::end(kDescriptions) && it->code == errorCode) ? *it : kUnknown;
  // Only kLangRussian selects the Russian text; every other id, 0 included, gets English.
  return langId == kLangRussian ? d.russian : d.english;
}

bool GetErrorDescriptionByCode(uint32_t errorCode, uint32_t langId, char16_t* text) {
  const std::u16string_view description = ErrorDescription(errorCode, langId);
  // The view's literal is zero-terminated, so copying size() + 1 units takes
  // the terminator along.
  std::copy_n(description.data(), description.size() + 1, text);
  // True for every code, unknown ones included, since each lookup yields some text.
  return true;
}

}  // namespace tremmox::api
