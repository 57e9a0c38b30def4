/*
 * Keeps each status, debug line and error in order, then hands it to its callback when one is set.
 */
#include "controlpanel/core/memory_view.h"

namespace tremmox::panel {

void MemoryView::SetStatus(const QString& text) {
  status = text;
  statuses.append(text);
  if (on_status) on_status(text);
}

void MemoryView::DebugLog(const QString& line) {
  debug_lines.append(line);
  if (on_debug) on_debug(line);
}

void MemoryView::ReportError(const QString& text) {
  errors.append(text);
  if (on_error) on_error(text);
}

bool MemoryView::ButtonEnabled(DeviceButton button) const {
  auto it = buttons.find(button);
  // A button never set reads as enabled.
  return it == buttons.end() ? true : it->second;
}

}  // namespace tremmox::panel
