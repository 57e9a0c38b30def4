/*
 * Turns FIELD=VALUE arguments into field assignments and checks each against the parameter
 * record's field table. The name must be known and writable, and the value must be decimal or 0x
 * hexadecimal and lie within the field's min and max. Parsing stops at the first bad argument,
 * which leaves its reason in *error.
 */
#include "controlpanel/tmseat/field_assignments.h"

#include <QRegularExpression>

#include "controlpanel/core/param_record.h"

namespace tremmox::panel {

bool ParseAssignments(const QStringList& arguments, std::vector<FieldAssignment>* out,
                      QString* error) {
  // Results gather here and reach *out only when every argument passed, so on failure *out keeps
  // what it held.
  std::vector<FieldAssignment> parsed;
  for (const QString& argument : arguments) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // -1 means no '=' and 0 means an empty name, so 'Mode' and '=3' are both rejected; only the
    // value is trimmed, and the name is looked up as written.
    if (equals <= 0) {
      *error = QStringLiteral("'%1' is not FIELD=VALUE").arg(argument);
      return false;
    }
    const QString name = argument.left(equals);
    const QString text = argument.mid(equals + 1).trimmed();
    const FieldInfo* info = ParamRecord::FindField(name);
    if (info == nullptr) {
      *error = QStringLiteral("unknown field '%1'").arg(name);
      return false;
    }
    if (!info->writable) {
      *error = QStringLiteral("field %1 is read from the seat and cannot be set").arg(name);
      return false;
    }
    bool ok = false;
    const qlonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                ? text.mid(2).toLongLong(&ok, 16)
                                : text.toLongLong(&ok, 10);
    // Digits that do not fit a 64-bit number are a number out of range.
    static const QRegularExpression digits(QStringLiteral("^(0[xX][0-9A-Fa-f]+|-?[0-9]+)$"));
    // A failed conversion whose text still has number form is an overflow, e.g.
    // 99999999999999999999, and it falls to the range error below.
    if (!ok && !digits.match(text).hasMatch()) {
      *error = QStringLiteral("value '%1' of %2 is not a number").arg(text, name);
      return false;
    }
    if (!ok || value < info->min || value > info->max) {
      *error = QStringLiteral("value %1 of %2 is out of range %3 to %4")
                   .arg(text, name).arg(info->min).arg(info->max);
      return false;
    }
    parsed.push_back({name, static_cast<int>(value)});
  }
  *out = std::move(parsed);
  return true;
}

}  // namespace tremmox::panel
