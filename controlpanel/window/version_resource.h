// The program's version record and the lookup that turns it into the caption
// suffix. The record is compiled into the program (KRV_CONTROL_PANEL_VERSION);
// it holds translation entries (language, code page) and, per entry, a table
// of named strings. The caption is read back through the same steps a reader
// of any such record takes: size, "\VarFileInfo\Translation", the first
// entry, then "\StringFileInfo\<LLLLCCCC>\FileVersion".
#ifndef TREMMOX_CONTROLPANEL_WINDOW_VERSION_RESOURCE_H
#define TREMMOX_CONTROLPANEL_WINDOW_VERSION_RESOURCE_H

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tremmox::panel {

struct VersionTranslation {
  uint16_t language = 0;
  uint16_t code_page = 0;
};

struct VersionString {
  QString key;
  QString value;
};

// One string table, named by the eight hex digits of its language and code page.
struct VersionStringTable {
  QString name;  // e.g. "041904E3"
  std::vector<VersionString> strings;
};

struct VersionResource {
  std::vector<VersionTranslation> translations;
  std::vector<VersionStringTable> tables;
};

// The record compiled into this program: Russian (0x0419), code page 1251
// (0x04E3), FileVersion KRV_CONTROL_PANEL_VERSION.
const VersionResource& ProgramVersionResource();

// Size of the record in bytes as a reader would see it; 0 when there is none.
size_t VersionInfoSize(const VersionResource* resource);

// Answers a query path. "\VarFileInfo\Translation" gives the translation
// entries; "\StringFileInfo\<name>\<key>" gives one string. Nothing when the
// path names nothing. `length` receives the answer's length in characters,
// counting the terminating zero as a reader of such records does.
std::optional<std::vector<VersionTranslation>> QueryTranslations(const VersionResource& resource,
                                                                 const QString& path);
std::optional<QString> QueryString(const VersionResource& resource, const QString& path,
                                   uint32_t* length);

// "041904E3" for language 0x0419 and code page 0x04E3.
QString TranslationName(const VersionTranslation& t);

// The caption with ". Ver: " and the file version when the record has a
// translation entry and a non-empty file version for it; the caption
// unchanged when any step fails (no record, no entry, no string).
QString CaptionWithVersion(const QString& caption, const VersionResource* resource);

// The file version of the program's own record ("1.3.1.1"), or empty.
QString ProgramFileVersion();

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_VERSION_RESOURCE_H
