// How tmxplay reports an effect file that does not load: where, which code,
// what it means and what to do about it.
#ifndef TREMMOX_TOOLS_TMXPLAY_ERROR_REPORT_H
#define TREMMOX_TOOLS_TMXPLAY_ERROR_REPORT_H

#include <cstdint>
#include <string>

namespace tremmox::tmxplay {

// The English description of engine error `code`, as UTF-8: the library's
// own text, from the same table, without needing the library.
std::string ErrorText(uint32_t code);

// What to change in the file (or its path) to get rid of `code`.
const char* WhatToDo(uint32_t code);

// "FILE:ROW:COLUMN: error CODE: TEXT" (the position only when row > 0, the
// text only when not empty), then the advice on an indented second line.
std::string LoadErrorReport(const std::string& file, int row, int column, uint32_t code,
                            const std::string& text);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_ERROR_REPORT_H
