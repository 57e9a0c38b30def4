// The document-to-records step of effect files: reads a parsed effect
// document into a new EffectRecord, checking it in a fixed order and stopping
// at the first fault. It touches no engine state: vibration identifiers come
// from the caller, so the loader draws them from the engine and tools that
// only look at a file (plots, checks) number them themselves.
//
// Document format, names case-sensitive:
//   <tremmox_vibro_effect>            the document's first element
//     <sound>...</sound>              skipped with its content, anywhere
//     <vibration_NAME zones="HEX" looped="true...">   one vibration each
//       <vpoint_N amplitude="0..255" time="MS|-1|INFINITE"/>   points 1..N
//   </tremmox_vibro_effect>
// Comments, text and other nodes that are not elements are skipped wherever
// they stand inside the root or a vibration.
#ifndef TREMMOX_EFFECTFILE_EFFECT_READER_H
#define TREMMOX_EFFECTFILE_EFFECT_READER_H

#include <cstdint>
#include <functional>

#include "engine/records.h"

class TiXmlDocument;

namespace tremmox::effectfile {

struct EffectReadResult {
  // 0, or the code of the first fault: 51 to 61 and 63 for the document,
  // 81 to 89 for a vibration that fails validation.
  uint32_t code = 0;
  // 1-based position of the element at fault (the root for 61 and 63, the
  // vibration for 52, 53, 59 and 81 to 89, the point or the unexpected child
  // otherwise); 0 when there is none (no element at all). Meaningful only
  // for a document parsed with its positions tracked (document_input.h).
  int row = 0;
  int column = 0;
  // The new effect when code is 0: id = effectId, gain 100, repeats 0, flags
  // and clocks 0 except clkLength, vibrations in document order with their
  // points in index order and active 0. Unspecified on a fault.
  engine::EffectRecord effect;
};

// Called once per vibration element, before its attributes are read, for the
// vibration's identifier (identifiers drawn for a read that then fails are
// used up).
using VibrationIdSource = std::function<uint32_t()>;

// Reads `doc` (parsed without error). Faults are tested in this order: root
// name (51); per child of the root in document order: unknown element (60),
// then per vibration: identifier drawn, zones missing (52), zones without a
// hexadecimal digit (53), per point: unknown element (58), index unreadable
// or negative (54), index used before (55), amplitude or time missing (56),
// unreadable or out of range (57); then indexes not 1..N (59) and validation
// (81 to 89); after all children: no vibration (61), length 0 (63).
// Blocks on nothing; thread-safe for distinct documents.
EffectReadResult ReadEffectDocument(const TiXmlDocument& doc, uint32_t effectId,
                                    const VibrationIdSource& drawVibrationId);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_EFFECT_READER_H
