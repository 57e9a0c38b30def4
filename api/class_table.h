// The classes this server offers: one row, the Tremmox API class.
#ifndef TREMMOX_API_CLASS_TABLE_H
#define TREMMOX_API_CLASS_TABLE_H

#include <span>

#include "tremmox/com.h"

namespace tremmox::api {

using CreatorFunction = HRESULT (*)(void** object);

struct ClassEntry {
  const CLSID* clsid;
  CreatorFunction creator;
  const char* description;
  const char* progId;
  const char* versionIndependentProgId;
};

std::span<const ClassEntry> ClassTable();

// The row of `clsid`, compared as raw bytes; null when there is none.
const ClassEntry* FindClass(REFCLSID clsid);

}  // namespace tremmox::api

#endif  // TREMMOX_API_CLASS_TABLE_H
