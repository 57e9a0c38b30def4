/*
 * Checks GuidToString and ParseGuidString against fixed pairs in both directions. Formatting must
 * give exactly the expected braced upper-case text of kGuidStringLength characters, and parsing
 * that text must give the same GUID back. Lower-case digits parse, and every string that differs
 * from the exact form in any way is refused.
 */
#include "platform/activation/guid_string.h"

#include <gtest/gtest.h>

#include <string>

#include "tremmox/itremmox.h"

namespace tremmox::platform {
namespace {

struct KnownGuid {
  GUID guid;
  const char* text;
};

// Each row pairs a GUID with its one correct text. The all-FF row and the row with every byte
// distinct catch digits or bytes printed in the wrong order.
const KnownGuid kKnownGuids[] = {
    {CLSID_Tremmox, "{22420DBA-2927-4D71-B6B8-028982A62B72}"},
    {IID_ITremmox, "{0AC11AE4-C1F7-4FA8-B85B-3789EDAA583A}"},  // leading zero kept
    {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
    {IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
    {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    // Every byte distinct, so that a swapped field or byte shows.
    {{0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}},
     "{01234567-89AB-CDEF-1032-547698BADCFE}"},
};

TEST(GuidString, KnownGuidsInBothDirections) {
  for (const KnownGuid& known : kKnownGuids) {
    SCOPED_TRACE(known.text);
    EXPECT_EQ(GuidToString(known.guid), known.text);
    EXPECT_EQ(GuidToString(known.guid).size(), kGuidStringLength);
    const std::optional<GUID> parsed = ParseGuidString(known.text);
    ASSERT_TRUE(parsed.has_value());
    // Compared with IsEqualGUID, so all four fields must match and not just the text.
    EXPECT_TRUE(IsEqualGUID(*parsed, known.guid));
  }
}

TEST(GuidString, ParsesLowerCaseDigits) {
  // Lower-case input is accepted even though GuidToString always writes upper case.
  const std::optional<GUID> parsed = ParseGuidString("{22420dba-2927-4d71-b6b8-028982a62b72}");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(IsEqualGUID(*parsed, CLSID_Tremmox));
}

TEST(GuidString, RefusesEverythingButTheExactForm) {
  // Each entry differs from a valid string in one way only, so each parser check is tested on its
  // own.
  const std::string kBad[] = {
      "",
      "22420DBA-2927-4D71-B6B8-028982A62B72",      // no braces
      "(22420DBA-2927-4D71-B6B8-028982A62B72)",    // wrong brackets
      "{22420DBA-2927-4D71-B6B8-028982A62B7}",     // one digit short
      "{22420DBA-2927-4D71-B6B8-028982A62B720}",   // one digit long
      "{22420DBA-2927-4D71-B6B8028982A62B72-}",    // dash moved
      "{22420DBA 2927-4D71-B6B8-028982A62B72}",    // space for a dash
      "{22420DBG-2927-4D71-B6B8-028982A62B72}",    // not hexadecimal
      "{+2420DBA-2927-4D71-B6B8-028982A62B72}",    // sign
      "{22420DBA-2927-4D71-B6B8-028982A62B72} ",   // trailing space
      " {22420DBA-2927-4D71-B6B8-028982A62B72}",   // leading space
  };
  for (const std::string& text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseGuidString(text).has_value());
  }
  std::string embeddedZero = "{22420DBA-2927-4D71-B6B8-028982A62B72}";
  // Index 36 is the last hex digit. The std::string keeps its full length of 38, so the parser
  // must reject the NUL as a character and not treat it as the end of the text.
  embeddedZero[36] = '\0';
  EXPECT_FALSE(ParseGuidString(embeddedZero).has_value());
}

}  // namespace
}  // namespace tremmox::platform
