// TfmKrvTest: the motor test window. It runs each of the seat's six motors by
// itself through the tmApi object of the data module: every showing creates
// one effect per motor (an endless constant vibration at full amplitude on
// that motor's zone), a motor button starts its effect and stops the others,
// Turn Off stops all, and closing deletes the six effects. Modal, centred on
// its owner, created on first use and kept. Left and right, in the picture
// and in the button columns, are the owner's as they sit in the seat: odd
// motors on the right; the window says so. Escape closes it.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_KRV_TEST_H
#define TREMMOX_CONTROLPANEL_WINDOW_KRV_TEST_H

#include <QWidget>

#include <array>
#include <cstdint>

#include "controlpanel/core/main_data.h"

class QLabel;

namespace tremmox::panel {

class PictureButton;
class SvgPicture;

// Zone masks of motors 1 to 6 (index 0 unused): the zone bit the seat's
// output report carries in byte n.
inline constexpr std::array<uint32_t, 7> kMotorZones{0, 0x200, 0x002, 0x400, 0x004, 0x800, 0x008};

class TfmKrvTest : public QWidget {
  Q_OBJECT
 public:
  TfmKrvTest(TdmKrvMainData& data, QWidget* owner);

  // Shows the window modally, centred on its owner.
  void ShowModal();

  // Shows imgM<n> alone and runs motor n (1 to 6); 0 stops them all.
  void SelectMotor(int n);

  uint32_t EffectId(int motor) const { return EffectIds[motor]; }
  bool Ready() const { return EffectsReady; }

  SvgPicture* Image1 = nullptr;
  std::array<SvgPicture*, 7> imgM{};  // imgM[1] .. imgM[6]
  PictureButton* SpeedButton1 = nullptr;  // 5
  PictureButton* SpeedButton2 = nullptr;  // 6
  PictureButton* SpeedButton3 = nullptr;  // 3
  PictureButton* SpeedButton4 = nullptr;  // 4
  PictureButton* SpeedButton5 = nullptr;  // 1
  PictureButton* SpeedButton6 = nullptr;  // 2
  PictureButton* SpeedButton7 = nullptr;  // Turn Off
  PictureButton* sbtnTest = nullptr;      // Close
  QLabel* lbSides = nullptr;              // "Left and right as you sit ..."

 protected:
  void showEvent(QShowEvent* event) override;   // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
  void FormClose();

  TdmKrvMainData& data_;
  std::array<uint32_t, 7> EffectIds{};
  bool EffectsReady = false;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_KRV_TEST_H
