/*
 * Turns an engine load code into the text tmxplay prints. ErrorText fetches the library's
 * description, WhatToDo picks advice per code, and LoadErrorReport joins both with the file and
 * position into a two-line report.
 */
#include "tools/tmxplay/error_report.h"

#include "api/error_descriptions.h"
#include "tremmox/utf16.h"

namespace tremmox::tmxplay {

std::string ErrorText(uint32_t code) {
  std::string text;
  // The table's text is UTF-16; a failed conversion yields an empty string, which LoadErrorReport
  // then leaves out.
  return Utf16ToUtf8(api::ErrorDescription(code, 1033), &text) ? text : std::string();
}

const char* WhatToDo(uint32_t code) {
  switch (code) {
    case 1:
      return "the XML could not be read; check its syntax, and keep elements nested no more "
             "than 256 deep";
    case 2:
      return "check that the path names a regular file and that it can be read";
    case 12:
      return "the file holds no XML; write a <tremmox_vibro_effect> document into it";
    case 13:
      return "the text ends unexpectedly or holds a zero byte; save it again as plain text";
    case 50:
      return "the path is too long (over 1039 bytes in UTF-8) or not valid text; use a shorter "
             "path";
    case 51:
      return "the first element must be <tremmox_vibro_effect>, spelled exactly so";
    case 52:
      return "add zones=\"...\" (a hexadecimal zone mask such as 0x0E0E) to the vibration";
    case 53:
      return "write zones as a hexadecimal number, such as 0x200 or E0E";
    case 54:
      return "name points vpoint_1, vpoint_2, ... with a number of 0 or more after vpoint_";
    case 55:
      return "give each point of a vibration its own number (vpoint_1 and vpoint_01 are the "
             "same)";
    case 56:
      return "give the point both amplitude=\"0..255\" and time=\"ms\"";
    case 57:
      return "amplitude must be a whole number 0..255; time a whole number of ms, -1 or "
             "INFINITE";
    case 58:
      return "a vibration may hold only vpoint_N elements";
    case 59:
      return "number the points of each vibration 1, 2, ..., N without gaps";
    case 60:
      return "the root may hold only <sound> and <vibration_...> elements";
    case 61:
      return "add at least one <vibration_...> element";
    case 62:
      return "the effect to load into does not exist";
    case 63:
      return "add a vibration that is not looped: looped vibrations repeat within the cycle "
             "that the others make";
    case 81:
      return "zones must include at least one of 0x200, 0x002, 0x400, 0x004, 0x800, 0x008";
    case 82:
      return "the last point's time must be above 0";
    case 83:
      return "give the vibration two points or more, or one point with time INFINITE";
    case 84:
      return "only the last point may have time INFINITE";
    case 85:
      return "a last point at INFINITE must repeat the amplitude of the point before it";
    case 86:
      return "a point at INFINITE must have an amplitude above 0";
    case 87:
      return "sort the points so that times do not go back";
    case 88:
      return "at most two points in a row may share a time";
    case 89:
      return "times may not exceed 1000000 ms (except INFINITE)";
    default:
      // Codes 3 to 14 without a case of their own get generic syntax advice; 12 and 13 are matched
      // above, before this range is tested.
      if (code >= 3 && code <= 14) return "fix the XML syntax at that place";
      // Any other code, 0 included, falls back to pointing at the description.
      return "see the error code's description";
  }
}

std::string LoadErrorReport(const std::string& file, int row, int column, uint32_t code,
                            const std::string& text) {
  std::string report = file;
  // The column is printed only alongside a positive row, so a row of 0 drops the whole position
  // even when a column is passed.
  if (row > 0) report += ":" + std::to_string(row) + ":" + std::to_string(column);
  report += ": error " + std::to_string(code);
  if (!text.empty()) report += ": " + text;
  // E.g. file a.xml, row 3, column 7, code 56 gives "a.xml:3:7: error 56: TEXT" and then, on the
  // next line indented by two spaces, the advice to give both amplitude and time.
  report += "\n  ";
  report += WhatToDo(code);
  return report;
}

}  // namespace tremmox::tmxplay
