// FIELD=VALUE arguments of `tmseat write`, checked against the record's
// fields before the seat is touched.
#ifndef TREMMOX_CONTROLPANEL_TMSEAT_FIELD_ASSIGNMENTS_H
#define TREMMOX_CONTROLPANEL_TMSEAT_FIELD_ASSIGNMENTS_H

#include <QString>
#include <QStringList>

#include <vector>

namespace tremmox::panel {

struct FieldAssignment {
  QString field;
  int value = 0;
};

// Parses every argument; on the first bad one returns false and the reason
// in *error (unknown field, read-only field, not a number, out of range).
// Values are decimal or 0x-prefixed hexadecimal.
bool ParseAssignments(const QStringList& arguments, std::vector<FieldAssignment>* out,
                      QString* error);

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_TMSEAT_FIELD_ASSIGNMENTS_H
