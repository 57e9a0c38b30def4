// A check box bound to one Boolean field of the parameter record (Status_1,
// Status_2, Status_7): it shows the field whenever the record changes and
// writes a click straight into the record. Checked is true, unchecked false.
// While the record is still empty (no seat was read yet) a click changes the
// box only; there is no row to write to.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_BOUND_CHECK_BOX_H
#define TREMMOX_CONTROLPANEL_WINDOW_BOUND_CHECK_BOX_H

#include <QCheckBox>

#include "controlpanel/core/param_record.h"

namespace tremmox::panel {

class BoundCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  BoundCheckBox(ParamRecord& record, const QString& field, QWidget* parent);

  const QString& field() const { return field_; }

  // Shows the record's value (called on every change of the record).
  void Refresh();

 private:
  ParamRecord& record_;
  QString field_;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_BOUND_CHECK_BOX_H
