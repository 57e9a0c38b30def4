#include "controlpanel/window/bound_check_box.h"

#include <QSignalBlocker>

namespace tremmox::panel {

BoundCheckBox::BoundCheckBox(ParamRecord& record, const QString& field, QWidget* parent)
    : QCheckBox(parent), record_(record), field_(field) {
  connect(&record_, &ParamRecord::changed, this, &BoundCheckBox::Refresh);
  // The user's click goes into the record before the window's own click
  // handler (connected later) runs.
  connect(this, &QCheckBox::clicked, this, [this](bool checked) {
    record_.SetField(field_, checked ? 1 : 0);
  });
  Refresh();
}

void BoundCheckBox::Refresh() {
  const std::optional<int> value = record_.Field(field_);
  const QSignalBlocker quiet(this);
  setChecked(value.value_or(0) != 0);
}

}  // namespace tremmox::panel
