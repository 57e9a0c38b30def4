/*
 * Turns a UTF-16 file path or a zero-terminated text into a parsed TinyXML document, with row and
 * column tracking off, and passes it to BuildEffectFromDocument. That step reads the document into
 * a new effect before touching the stored one. A conversion, parse or read fault therefore returns
 * its code with the engine's effects unchanged.
 */
#include "effectfile/effect_loader.h"

#include <utility>

#include <tinyxml.h>

#include "effectfile/document_input.h"
#include "effectfile/effect_reader.h"
#include "effectfile/utf16_path.h"
#include "tremmox/itremmox.h"

namespace tremmox::effectfile {

uint32_t LoadEffectFromFile(engine::VibroEngine& engine, uint32_t effectId,
                            const char16_t* path) {
  char utf8Path[kPathBufferSize];
  if (!Utf16PathToUtf8(path, utf8Path, sizeof utf8Path)) return kErrPathNotConvertible;
  TiXmlDocument doc;
  // Positions::kSkip is used because nothing here reports a row or column, so the parser's
  // position tracking would only cost time.
  if (const uint32_t code = LoadDocumentFile(&doc, utf8Path, Positions::kSkip); code != kErrNone) return code;
  return BuildEffectFromDocument(engine, effectId, doc);
}

uint32_t LoadEffectFromString(engine::VibroEngine& engine, uint32_t effectId, const char* xml) {
  TiXmlDocument doc;
  if (const uint32_t code = ParseDocumentText(&doc, xml, Positions::kSkip); code != kErrNone) return code;
  return BuildEffectFromDocument(engine, effectId, doc);
}

uint32_t BuildEffectFromDocument(engine::VibroEngine& engine, uint32_t effectId,
                                 const TiXmlDocument& doc) {
  // The lambda is called once per vibration element, so identifiers are drawn even for a read that
  // later faults.
  EffectReadResult read =
      ReadEffectDocument(doc, effectId, [&engine] { return engine.DrawVibrationId(); });
  if (read.code != kErrNone) return read.code;
  // Under the effects mutex: find the first stored effect with this id, keep
  // its owner, take the new content, mark it when it was playing.
  if (!engine.ReplaceEffect(effectId, std::move(read.effect))) return kErrEffectNotFound;
  return kErrNone;
}

}  // namespace tremmox::effectfile
