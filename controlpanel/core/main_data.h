// TdmKrvMainData: the panel's data module. It owns the parameter record
// cdsTMXParams, the tmApi object ApiIntf made at each connection, and the
// library version text SdkVersion.
#ifndef TREMMOX_CONTROLPANEL_CORE_MAIN_DATA_H
#define TREMMOX_CONTROLPANEL_CORE_MAIN_DATA_H

#include <QObject>
#include <QString>

#include "controlpanel/core/param_record.h"
#include "tremmox/itremmox.h"

namespace tremmox::panel {

class TdmKrvMainData : public QObject {
  Q_OBJECT
 public:
  // DataModuleCreate: no library object, no version.
  explicit TdmKrvMainData(QObject* parent = nullptr);
  // Releases ApiIntf (the program's end).
  ~TdmKrvMainData() override;

  ParamRecord cdsTMXParams;
  // One reference, owned here; replaced by the device link at each
  // connection, only closed (not released) at a disconnection.
  ITremmox* ApiIntf = nullptr;
  // The version shown after "SDK ver: ", e.g. "0.25"; empty until one was read.
  // Kept for the life of the program.
  QString SdkVersion;
};

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_CORE_MAIN_DATA_H
