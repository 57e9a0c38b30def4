/*
 * Creates the data module with no library object and releases the one it still holds when
 * destroyed.
 */
#include "controlpanel/core/main_data.h"

namespace tremmox::panel {

TdmKrvMainData::TdmKrvMainData(QObject* parent) : QObject(parent) {}

TdmKrvMainData::~TdmKrvMainData() {
  if (ApiIntf != nullptr) ApiIntf->Release();
  ApiIntf = nullptr;
}

}  // namespace tremmox::panel
