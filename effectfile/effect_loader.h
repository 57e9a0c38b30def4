// The effect file loader: replaces a stored effect by the effect an XML
// document describes, from a file or from a string. The interface layer
// calls it from tmLoadEffectFromFile and tmLoadEffectFromString after
// refusing an effectId of 0 and a null path or text.
//
// Every function returns an engine error code: 0 on success; 1 to 14 the
// parser's error number; 50 a path that cannot be converted; 51 to 61 and 63
// a fault in the document's content; 81 to 89 a vibration that fails
// validation; 62 no stored effect has the identifier (tested last, so a
// faulty document gives its own code even for a missing effect).
//
// On any fault the stored effect is exactly as it was. On success the first
// stored effect with that identifier (whoever owns it) takes the new content
// and keeps its owner; it is stopped (repeats 0), and when it was playing it
// is marked so that the next tick ends its playing copy.
//
// Parsing, reading and validating run on the caller's thread without a lock;
// only the final replacement takes the engine's effects mutex, briefly.
// Vibration identifiers drawn for a load that fails are used up. Keeps no
// state between calls. Throws std::bad_alloc when memory runs out (the
// interface layer catches it); nothing else.
#ifndef TREMMOX_EFFECTFILE_EFFECT_LOADER_H
#define TREMMOX_EFFECTFILE_EFFECT_LOADER_H

#include <cstdint>

#include "engine/vibro_engine.h"

class TiXmlDocument;

namespace tremmox::effectfile {

// Loads the file at the zero-terminated UTF-16 `path`, converted to UTF-8.
// 50 when the path holds an unpaired surrogate or its UTF-8 form with its
// terminator exceeds 1040 bytes; 2 when the file cannot be opened or read or
// is not a regular file; 12 when it is empty.
uint32_t LoadEffectFromFile(engine::VibroEngine& engine, uint32_t effectId,
                            const char16_t* path);

// Loads the zero-terminated text `xml` (read from a private copy; the
// caller's buffer is read up to its terminator and no further). 12 when it
// is empty.
uint32_t LoadEffectFromString(engine::VibroEngine& engine, uint32_t effectId, const char* xml);

// The part both share: reads the parsed `doc` into a new effect (drawing
// vibration identifiers from `engine`) and, when it is sound, puts it in
// place of the stored effect `effectId`.
uint32_t BuildEffectFromDocument(engine::VibroEngine& engine, uint32_t effectId,
                                 const TiXmlDocument& doc);

}  // namespace tremmox::effectfile

#endif  // TREMMOX_EFFECTFILE_EFFECT_LOADER_H
