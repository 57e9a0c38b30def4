// The values of the seat's parameter block as the panel keeps them: one row
// of the record cdsTMXParams.
#ifndef TREMMOX_CONTROLPANEL_CORE_PARAM_VALUES_H
#define TREMMOX_CONTROLPANEL_CORE_PARAM_VALUES_H

#include <array>
#include <cstdint>

namespace tremmox::panel {

struct ParamValues {
  uint16_t CRC = 0;       // bytes 0 and 1 of the block as read
  int32_t Status = 0;     // the status byte as read
  // Status_0: sound mode when set, USB mode when clear; Status_1 / Status_2:
  // manual adjustment of the sound / USB channel; Status_7: alternative mode;
  // Status_3 to Status_6 are carried through.
  std::array<bool, 8> Status_{};
  uint16_t ATT = 0;       // sound channel attenuation, 0 to 255
  uint16_t ATT_FFB = 0;   // USB channel attenuation, 0 to 255 (long layout only)
  uint16_t Threshold = 0;
  uint16_t Shelf = 0;
  std::array<uint16_t, 8> M{};  // M1 to M8
  // Long layout only, carried through:
  uint16_t Mode = 0;
  uint16_t MassageN = 0;
  uint16_t MassageCount = 0;
  uint16_t Delay1 = 0;
  uint16_t Delay2 = 0;
  uint16_t MassageTime = 0;
  uint16_t StressTestTime = 0;

  bool operator==(const ParamValues&) const = default;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_PARAM_VALUES_H
