/*
 * Builds the program's version record in memory and answers lookups against it the way a reader of
 * such records does: a size check, the translation query, then a string query under the table
 * named by the first translation's hex digits. CaptionWithVersion and ProgramFileVersion both walk
 * that sequence; ProgramFileVersion leaves out the size check. A failed step gives back the
 * caption unchanged or an empty string, never an error. Every path and name comparison ignores
 * letter case.
 */
#include "controlpanel/window/version_resource.h"

namespace tremmox::panel {

namespace {

// Compared against the whole query path, so a path with extra text after it, or without the
// leading backslash, gets no answer.
const QString kTranslationPath = QStringLiteral("\\VarFileInfo\\Translation");
// Prefix of every string query; the table name starts right after its trailing backslash.
const QString kStringFileInfo = QStringLiteral("\\StringFileInfo\\");

// Fixed part of a record (its header and fixed file information), then the
// entries; the size only has to be non-zero for a present record, but it is
// computed from what the record holds so that an empty record reads as small.
constexpr size_t kFixedPart = 92;

}  // namespace

const VersionResource& ProgramVersionResource() {
  // Built on first call and shared after that. The one table's name must equal TranslationName of
  // the one translation entry, or every string lookup through the translation fails.
  static const VersionResource resource{
      {{0x0419, 0x04E3}},
      {{QStringLiteral("041904E3"),
        {{QStringLiteral("CompanyName"), QStringLiteral("Korvane")},
         {QStringLiteral("FileDescription"), QStringLiteral("Cushara control panel")},
         {QStringLiteral("FileVersion"), QStringLiteral(KRV_CONTROL_PANEL_VERSION)},
         {QStringLiteral("InternalName"), QStringLiteral("krvControlPanel")},
         {QStringLiteral("ProductVersion"), QStringLiteral(KRV_CONTROL_PANEL_VERSION)}}}}};
  return resource;
}

size_t VersionInfoSize(const VersionResource* resource) {
  if (resource == nullptr) return 0;
  // Each translation entry adds 4 bytes, and each UTF-16 unit adds 2. The "CompanyName"/"Korvane"
  // pair, for example, adds 2 * (11 + 7 + 2) = 40 bytes, with room for both terminators. A
  // non-null record is therefore never smaller than 92.
  size_t size = kFixedPart + 4 * resource->translations.size();
  for (const VersionStringTable& table : resource->tables) {
    size += 2 * (table.name.size() + 1);
    for (const VersionString& s : table.strings) size += 2 * (s.key.size() + s.value.size() + 2);
  }
  return size;
}

std::optional<std::vector<VersionTranslation>> QueryTranslations(const VersionResource& resource,
                                                                 const QString& path) {
  if (path.compare(kTranslationPath, Qt::CaseInsensitive) != 0) return std::nullopt;
  // An empty entry list counts as no answer, so a caller may take front() of any result it gets.
  if (resource.translations.empty()) return std::nullopt;
  return resource.translations;
}

std::optional<QString> QueryString(const VersionResource& resource, const QString& path,
                                   uint32_t* length) {
  if (!path.startsWith(kStringFileInfo, Qt::CaseInsensitive)) return std::nullopt;
  const QString rest = path.mid(kStringFileInfo.size());
  const qsizetype slash = rest.indexOf(QLatin1Char('\\'));
  // Rejects both a missing separator (-1) and an empty table name (0). Any further backslashes
  // stay in the key and then match only a key that contains them.
  if (slash <= 0) return std::nullopt;
  const QString table_name = rest.left(slash);
  const QString key = rest.mid(slash + 1);
  for (const VersionStringTable& table : resource.tables) {
    // A table whose name matches but that lacks the key does not end the search; later tables with
    // the same name are still tried.
    if (table.name.compare(table_name, Qt::CaseInsensitive) != 0) continue;
    for (const VersionString& s : table.strings) {
      if (s.key.compare(key, Qt::CaseInsensitive) != 0) continue;
      // Counts the terminator, so an empty value gives 1; on failure *length is left as it was.
      if (length != nullptr) *length = static_cast<uint32_t>(s.value.size() + 1);
      return s.value;
    }
  }
  return std::nullopt;
}

QString TranslationName(const VersionTranslation& t) {
  // Language in the high half, code page in the low. For 0x0419 and 0x04E3 this gives 0x041904E3,
  // padded to eight hex digits and made upper case: "041904E3".
  const uint32_t both = (uint32_t{t.language} << 16) | t.code_page;
  return QStringLiteral("%1").arg(both, 8, 16, QLatin1Char('0')).toUpper();
}

QString CaptionWithVersion(const QString& caption, const VersionResource* resource) {
  // A null record has size 0, so *resource below is never reached for null.
  if (VersionInfoSize(resource) == 0) return caption;
  const auto translations = QueryTranslations(*resource, kTranslationPath);
  if (!translations) return caption;
  const QString path =
      kStringFileInfo + TranslationName(translations->front()) + QStringLiteral("\\FileVersion");
  uint32_t length = 0;
  const auto version = QueryString(*resource, path, &length);
  // A length of 1 means only the terminator, an empty version, which leaves the caption bare.
  if (!version || length <= 1) return caption;
  // A caption "Panel" and a version "X" give "Panel. Ver: X".
  return caption + QStringLiteral(". Ver: ") + *version;
}

QString ProgramFileVersion() {
  const VersionResource& resource = ProgramVersionResource();
  const auto translations = QueryTranslations(resource, kTranslationPath);
  if (!translations) return {};
  uint32_t length = 0;
  // The length is not checked here, so an empty version and a failed lookup both give an empty
  // string.
  return QueryString(resource,
                     kStringFileInfo + TranslationName(translations->front()) +
                         QStringLiteral("\\FileVersion"),
                     &length)
      .value_or(QString());
}

}  // namespace tremmox::panel
