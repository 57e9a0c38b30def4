// cdsTMXParams: the panel's record of the seat's parameter block, one row of
// named fields. It starts empty; the first successful read creates the row,
// later reads overwrite it, and nothing empties it again (after an unplug the
// last values stay).
//
// Fields are looked up by name, as the window's bound check boxes
// (Status_1, Status_2, Status_7) and `tmseat write FIELD=VALUE` do:
//   CRC, Status, Status_0 .. Status_7, ATT, ATT_FFB, Threshold, Shelf,
//   M1 .. M8, Mode, MassageN, MassageCount, Delay1, Delay2, MassageTime,
//   StressTestTime.
#ifndef TREMMOX_CONTROLPANEL_CORE_PARAM_RECORD_H
#define TREMMOX_CONTROLPANEL_CORE_PARAM_RECORD_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "controlpanel/core/param_values.h"

namespace tremmox::panel {

// What a field holds and which values a person may give it.
struct FieldInfo {
  QString name;
  int min = 0;
  int max = 0;
  bool writable = false;  // CRC and Status are what the seat sent, not settings
  bool boolean = false;   // Status_0 .. Status_7
};

class ParamRecord : public QObject {
  Q_OBJECT
 public:
  explicit ParamRecord(QObject* parent = nullptr);

  // Every field in the order of the table above.
  static const QList<FieldInfo>& Fields();
  // The field called `name` (exact spelling), or nullptr.
  static const FieldInfo* FindField(QStringView name);

  // The field `name` of any row of values (Booleans as 0 or 1), or nothing
  // for an unknown name; the setter stores without range checks.
  static std::optional<int> ValueOf(const ParamValues& values, QStringView name);
  static bool SetValueOf(ParamValues& values, QStringView name, int value);

  // True until the first Commit.
  bool IsEmpty() const { return empty_; }
  // The row; all zero while empty.
  const ParamValues& Values() const { return values_; }

  // Value of the field `name` (Booleans as 0 or 1); nothing when the record
  // is empty or there is no such field.
  std::optional<int> Field(QStringView name) const;
  // Sets a writable field within its range. False, with nothing changed,
  // when the record is empty, the name unknown or read-only, or the value
  // out of range. Emits changed() when the value differs.
  bool SetField(QStringView name, int value);

  // Replaces the row (creating it when empty) and emits changed().
  void Commit(const ParamValues& values);

 signals:
  // The row was created or a value changed: bound controls refresh.
  void changed();

 private:
  bool empty_ = true;
  ParamValues values_;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PARAM_RECORD_H
