/*
 * Holds the offered classes in a static array and searches it linearly by CLSID. FindClass returns
 * a pointer into that array, so the row outlives each factory that keeps a reference to it.
 */
#include "api/class_table.h"

#include "api/tremmox_iface.h"
#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

const ClassEntry kClasses[] = {
    {&CLSID_Tremmox, &CreateTremmoxIface, "Korvane Tremmox Vibro Cap API", "Tremmox.Api.1.0",
     "Tremmox.Api"},
};

}  // namespace

std::span<const ClassEntry> ClassTable() { return kClasses; }

const ClassEntry* FindClass(REFCLSID clsid) {
  for (const ClassEntry& entry : kClasses) {
    if (IsEqualGUID(*entry.clsid, clsid)) return &entry;
  }
  return nullptr;
}

}  // namespace tremmox::api
