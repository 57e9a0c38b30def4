/*
 * Checks the error-text lookup against a table typed out separately. Each known code must give its
 * exact English and Russian text, and unknown codes or unrecognized language numbers must fall
 * back. No text may overflow the fixed buffer of kErrorTextUnits UTF-16 units. Every lookup goes
 * through Described, which also checks that the call wrote nothing past its terminator, and ToUtf8
 * turns the result into bytes comparable with the narrow literals of the tables.
 */
#include "api/error_descriptions.h"

#include <gtest/gtest.h>

#include <codecvt>
#include <locale>
#include <string>

#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

// Turns the UTF-16 result into UTF-8 bytes, the form in which the char literals of kRows and of
// the fallback cases are compared; the converter takes a pointer range, so an empty view gives an
// empty string.
std::string ToUtf8(std::u16string_view text) {
  std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
  return convert.to_bytes(text.data(), text.data() + text.size());
}

// One expected pair per code; english and russian are compared byte for byte with the converted
// result, so any change of wording, spacing or punctuation in the library's text fails the test.
struct Row {
  uint32_t code;
  const char* english;
  const char* russian;
};

// Every code with a text, in both languages, written out independently of
// the library's own table.
const Row kRows[] = {
    {0, "No error", "Нет ошибки"},
    {1, "Error loading effect XML file", "Ошибка при загрузке эффекта из файла XML"},
    {2, "Failed to open file", "Не удалось открыть файл"},
    {3, "Error parsing XML Element", "Ошибка разбора XML"},
    {4, "Failed to read XML Element name", "Ошибка с именем элемента XML"},
    {5, "Error reading XML Element value", "Ошибка со значением элемента XML"},
    {6, "Error reading XML Attributes", "Ошибка с атрибутом XML"},
    {7, "Error: empty XML tag", "Пустой тег"},
    {8, "Error reading XML end tag", "Не найден закрывающий тег"},
    {9, "Error parsing XML Unknown", "Ошибка с оформлением тега"},
    {10, "Error parsing XML Comment", "Ошибка с комментарием"},
    {11, "Error parsing XML Declaration", "Ошибка с заголовком XML-документа"},
    {12, "Error XML document empty", "Пустой XML документ"},
    {13, "Error null (0) or unexpected EOF found in input XML stream",
     "Ошибка конца файла или нулевого символа"},
    {14, "Error parsing XML CDATA", "Ошибка секции CDATA"},
    {51, "Incorrect root element (not 'tremmox_vibro_effect')",
     "Неверный корневой элемент (не 'tremmox_vibro_effect')"},
    {52, "Vibration zones attribute not found", "Атрибут виброзон не найден"},
    {53, "Vibration zones attribute not recognized", "Значение атрибута виброзон не распознано"},
    {54, "Vibration point attribute not recognized", "Элемент точки вибрации не распознан"},
    {55, "Vibration point attribute not unique", "Элемент точки вибрации не уникален"},
    {56, "Amplitude or time attribute not found", "Атрибут амплитуды и/или времени не найден"},
    {57, "Amplitude or time attribute not recognized",
     "Значение атрибута амплитуды и/или времени не распознано"},
    {58, "Unknown element in vibration point description",
     "Неизвестный тег в описании точки вибрации"},
    {59, "Vibration point element is missing", "Элемент одной из точек вибрации не найден"},
    {60, "Unknown element in vibration description", "Неизвестный тег в описании вибрации"},
    {61, "No vibrations", "Эффект не содержит вибраций"},
    {62, "Effect not found", "Эффект с таким дескриптором не найден"},
    {63, "Effect is of zero duration", "Эффект имеет нулевую длительность"},
    {80, "Exception validating vibration", "Ошибка (exception) в процессе проверки вибрации"},
    {81, "No vibration zones", "Для вибрации не указано ни одной виброзоны"},
    {82, "Vibration length is zero", "Нулевая длительность вибрации"},
    {83, "There must be at least two vibration points, or one with INFINITE time",
     "Должно быть минимум 2 точки вибрации, или 1 со временем бесконечность"},
    {84, "Vibration point with INFINITE time may be last or single only",
     "Бесконечность может быть последней или единственной засечкой времени"},
    {85,
     "Vibration point with INFINITE time should not differ in amplitude with previous vibration "
     "point",
     "Если бесконечность есть, то амплитуда должна быть такой же, как на предыдущей засечке"},
    {86, "Vibration point with INFINITE time should not have zero amplitude",
     "Амплитуда у бесконечной вибрации нулевая"},
    {87, "Subsequent time must not be less than previous (except last INFINITE time)",
     "Последующая засечка должна быть равной предыдущей или больше ее"},
    {88, "There must not be three or more equal times",
     "Не допускается подряд три и более одинаковых засечек времени"},
    {89, "Non-INFINITE time out of range", "Время (не бесконечное) вне диапазона"},
};

// Copies through the engine operation into a poisoned buffer, so that a
// missing terminator or a write past it shows.
std::u16string Described(uint32_t code, uint32_t langId) {
  // Eight units more than the largest text needs, so a write past kErrorTextUnits lands in units
  // the loop below can still inspect.
  char16_t buffer[kErrorTextUnits + 8];
  // Every unit starts as '#', a value no terminator shares, so untouched units can be told from
  // written ones.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_TRUE(GetErrorDescriptionByCode(code, langId, buffer));
  // Takes the text up to its first zero unit; every unit after that zero must still hold the fill.
  const std::u16string text(buffer);
  // Starts one past the terminator: a 10-unit text has its zero at index 10, so indices 11 through
  // kErrorTextUnits + 7 must all still be '#'.
  for (size_t i = text.size() + 1; i < std::size(buffer); ++i) {
    EXPECT_EQ(buffer[i], u'#') << "code " << code << " wrote past its terminator";
  }
  return text;
}

TEST(ErrorDescriptions, EveryCodeInBothLanguages) {
  for (const Row& row : kRows) {
    // Each row is asked for twice, once with 1033 for the English text and once with kLangRussian,
    // and the code goes into the failure message so the wrong row can be found.
    EXPECT_EQ(ToUtf8(Described(row.code, 1033)), row.english) << "code " << row.code;
    EXPECT_EQ(ToUtf8(Described(row.code, kLangRussian)), row.russian) << "code " << row.code;
  }
}

TEST(ErrorDescriptions, CodesWithoutTextAndOtherLanguagesFallBack) {
  const struct {
    uint32_t code;
    uint32_t langId;
    const char* expected;
  } cases[] = {
      {50, 1033, "Unknown error code"},  // unconvertible path: no text of its own
      {15, 1033, "Unknown error code"},  // the parser's root-only error
      {64, 1033, "Unknown error code"},
      {0xFFFFFFFF, 1033, "Unknown error code"},
      {50, kLangRussian, "Неизвестный код ошибки"},
      {0, 25, "No error"},  // the bare primary language number is not Russian
      {0, 0, "No error"},
      {0, 0x10419, "No error"},
  };
  // Fallback texts go through the same poisoned-buffer check as the table rows, so a stray write
  // on an unknown code is caught too.
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(Described(c.code, c.langId)), c.expected)
        << "code " << c.code << " lang " << c.langId;
  }
}

TEST(ErrorDescriptions, LongestTextFillsExactly96Units) {
  // Code 85 in English is the longest text; its size plus the terminator must equal
  // kErrorTextUnits exactly, so the buffer has no spare unit and a longer text would not fit.
  const std::u16string longest = Described(85, 1033);
  EXPECT_EQ(longest.size() + 1, kErrorTextUnits);
  // Sweeps codes 0 to 199 in both languages, codes with and without their own text, so neither a
  // description nor a fallback can outgrow the buffer.
  for (uint32_t code = 0; code < 200; ++code) {
    EXPECT_LE(Described(code, 1033).size() + 1, kErrorTextUnits);
    EXPECT_LE(Described(code, kLangRussian).size() + 1, kErrorTextUnits);
  }
}

}  // namespace
}  // namespace tremmox::api
