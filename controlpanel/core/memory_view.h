// A PanelView that keeps the controls' state in memory, for tmseat and the
// tests. Status lines, debug lines and error reports are also collected in
// order and passed to optional callbacks.
#ifndef TREMMOX_CONTROLPANEL_CORE_MEMORY_VIEW_H
#define TREMMOX_CONTROLPANEL_CORE_MEMORY_VIEW_H

#include <QStringList>

#include <functional>
#include <map>

#include "controlpanel/core/panel_view.h"

namespace tremmox::panel {

class MemoryView : public PanelView {
 public:
  bool AudioOnChecked() const override { return audio_on; }
  void SetAudioOnChecked(bool sound) override { audio_on = sound; }
  int AudioAttPosition() const override { return audio_att; }
  void SetAudioAttPosition(int position) override { audio_att = position; }
  void SetAudioAttVisible(bool visible) override { audio_att_visible = visible; }
  int UsbAttPosition() const override { return usb_att; }
  void SetUsbAttPosition(int position) override { usb_att = position; }
  void SetUsbAttVisible(bool visible) override { usb_att_visible = visible; }
  void SetUsbPotOnEnabled(bool enabled) override { usb_pot_enabled = enabled; }
  void SetUsbPotOnHint(const QString& hint) override { usb_pot_hint = hint; }
  void SetTmxOnVisible(bool visible) override { tmx_on_visible = visible; }
  void SetButtonEnabled(DeviceButton button, bool enabled) override { buttons[button] = enabled; }
  void SetStatus(const QString& text) override;
  void DebugLog(const QString& line) override;
  void CloseTestWindow() override { ++test_window_closes; }
  void ReportError(const QString& text) override;

  bool ButtonEnabled(DeviceButton button) const;

  // The window's initial state: "Sound" checked, sliders at 0 and shown,
  // buttons enabled (until the first scan), status "Disconnected".
  bool audio_on = true;
  int audio_att = 0;
  bool audio_att_visible = true;
  int usb_att = 0;
  bool usb_att_visible = true;
  bool usb_pot_enabled = true;
  QString usb_pot_hint;
  bool tmx_on_visible = false;
  std::map<DeviceButton, bool> buttons;
  QString status = QStringLiteral("Disconnected");
  QStringList statuses;      // every status line set, in order
  QStringList debug_lines;   // every debug line, in order
  QStringList errors;        // every error report, in order
  int test_window_closes = 0;

  std::function<void(const QString&)> on_status;
  std::function<void(const QString&)> on_debug;
  std::function<void(const QString&)> on_error;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_MEMORY_VIEW_H
