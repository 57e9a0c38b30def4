// An effect file read into records without the library, for the plot, the
// live display and the positions that check reports: the same parsing and
// the same document reader the loader uses, with vibration identifiers
// numbered from 1.
#ifndef TREMMOX_TOOLS_TMXPLAY_EFFECT_FILE_H
#define TREMMOX_TOOLS_TMXPLAY_EFFECT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/records.h"

namespace tremmox::tmxplay {

struct EffectFile {
  uint32_t code = 0;  // 0, or the loader's code for this file
  int row = 0;        // 1-based position of the fault when known, else 0
  int column = 0;
  engine::EffectRecord effect;                // when code is 0
  std::vector<std::string> vibrationNames;    // element names, in effect order
};

// Reads the file at the UTF-8 `path`. Never throws but std::bad_alloc.
EffectFile ReadEffectFile(const std::string& path);

}  // namespace tremmox::tmxplay

#endif  // TREMMOX_TOOLS_TMXPLAY_EFFECT_FILE_H
