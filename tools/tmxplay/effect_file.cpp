/*
 * Reads an effect file with the loader's own parser and document reader. It returns the load code,
 * the fault's position and, on success, the effect record together with its vibrations' element
 * names.
 */
#include "tools/tmxplay/effect_file.h"

#include <cstring>
#include <utility>

#include <tinyxml.h>

#include "effectfile/document_input.h"
#include "effectfile/effect_reader.h"

namespace tremmox::tmxplay {

EffectFile ReadEffectFile(const std::string& path) {
  EffectFile file;
  TiXmlDocument doc;
  file.code = effectfile::LoadDocumentFile(&doc, path.c_str());
  if (file.code != 0) {
    // When the XML parser recorded no error, row and column stay 0.
    if (doc.Error()) {
      file.row = doc.ErrorRow();
      file.column = doc.ErrorCol();
    }
    return file;
  }
  uint32_t nextId = 0;
  // Identifiers count 1, 2, ... in the order the reader asks for them.
  effectfile::EffectReadResult read =
      effectfile::ReadEffectDocument(doc, 1, [&nextId] { return ++nextId; });
  file.code = read.code;
  file.row = read.row;
  file.column = read.column;
  if (file.code != 0) return file;
  file.effect = std::move(read.effect);
  // The vibrations are the root's "vibration_" children, in order.
  for (const TiXmlElement* e = doc.FirstChildElement()->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    if (std::strncmp(e->Value(), "vibration_", 10) == 0) file.vibrationNames.emplace_back(e->Value());
  }
  return file;
}

}  // namespace tremmox::tmxplay
