// The few controls of the main window that the core reads and sets. The
// window implements this interface over its widgets; tests and tmseat use
// MemoryView. The core calls it on the thread that runs the event loop.
#ifndef TREMMOX_CONTROLPANEL_CORE_PANEL_VIEW_H
#define TREMMOX_CONTROLPANEL_CORE_PANEL_VIEW_H

#include <QString>

namespace tremmox::panel {

// The device buttons whose enabled state follows the link.
enum class DeviceButton {
  kRestart,       // sbtnTMXRestart
  kDefault,       // sbtnTMXDefault
  kSaveToEPROM,   // sbtnTMXSaveToEPROM
  kTest,          // sbtnTest
};

class PanelView {
 public:
  virtual ~PanelView() = default;

  // "Sound" radio button rbAudioOn checked (else "USB", rbUsbOn).
  virtual bool AudioOnChecked() const = 0;
  // Checks rbAudioOn when `sound`, otherwise rbUsbOn.
  virtual void SetAudioOnChecked(bool sound) = 0;

  // Slider sldAudioATT (sound attenuation), position 0 to 255.
  virtual int AudioAttPosition() const = 0;
  virtual void SetAudioAttPosition(int position) = 0;
  virtual void SetAudioAttVisible(bool visible) = 0;

  // Slider sldUsbATT (USB attenuation), position 0 to 255.
  virtual int UsbAttPosition() const = 0;
  virtual void SetUsbAttPosition(int position) = 0;
  virtual void SetUsbAttVisible(bool visible) = 0;

  // The USB manual-control check box dbcbUSBPotOn: enabled state and hint.
  virtual void SetUsbPotOnEnabled(bool enabled) = 0;
  virtual void SetUsbPotOnHint(const QString& hint) = 0;

  // The connection indicator imgTMXOn.
  virtual void SetTmxOnVisible(bool visible) = 0;

  virtual void SetButtonEnabled(DeviceButton button, bool enabled) = 0;

  // The status line lbTMXStatus.
  virtual void SetStatus(const QString& text) = 0;

  // One line for the debug memo mmDebug (possibly empty). The window keeps it
  // only in debug mode (ShowDebug) and drops it otherwise.
  virtual void DebugLog(const QString& line) = 0;

  // Closes the motor test window when it exists and shows (a disconnection).
  virtual void CloseTestWindow() = 0;

  // The error report of a failed operation inside a handler (the library
  // object cannot be created): a message box with the text in the window.
  virtual void ReportError(const QString& text) = 0;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PANEL_VIEW_H
