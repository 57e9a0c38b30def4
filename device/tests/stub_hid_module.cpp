// A minimal HID services module for the binding test: it presents one
// supported seat, "stub:0", with a 9-byte output report and the serial
// number "AB" + "CD". Built twice; STUB_WITHOUT_GETCAPS leaves HidP_GetCaps
// out, to show that a module lacking an entry counts as no module.
#include <cstring>

#include "platform/hid/hid_services.h"

struct TmHidDevice {
  int unused;
};
struct TmHidDeviceList {
  int unused;
};
struct TmHidPreparsedData {
  int unused;
};

namespace {
TmHidDevice theDevice;
TmHidDeviceList theList;
TmHidPreparsedData thePreparsed;
}  // namespace

extern "C" {

TmHidDeviceList* TmHid_EnumeratePresent(void) { return &theList; }
uint32_t TmHid_DeviceListCount(const TmHidDeviceList*) { return 1; }
const char* TmHid_DeviceListPath(const TmHidDeviceList*, uint32_t index) {
  return index == 0 ? "stub:0" : nullptr;
}
void TmHid_FreeDeviceList(TmHidDeviceList*) {}
TmHidDevice* TmHid_Open(const char* path) {
  return std::strcmp(path, "stub:0") == 0 ? &theDevice : nullptr;
}
BOOLEAN TmHid_Write(TmHidDevice*, const void*, uint32_t length, uint32_t* written) {
  *written = length;
  return 1;
}
void TmHid_Close(TmHidDevice*) {}
int TmHid_LastError(void) { return 0; }
void HidD_GetHidGuid(GUID* guid) { *guid = GUID{}; }
BOOLEAN HidD_GetAttributes(TmHidDevice*, HIDD_ATTRIBUTES* a) {
  a->VendorID = 0x231D;
  a->ProductID = 0x2002;
  a->VersionNumber = 0x0222;
  return 1;
}
BOOLEAN HidD_GetPreparsedData(TmHidDevice*, PHIDP_PREPARSED_DATA* data) {
  *data = &thePreparsed;
  return 1;
}
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA) { return 1; }
#ifndef STUB_WITHOUT_GETCAPS
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA, HIDP_CAPS* caps) {
  *caps = HIDP_CAPS{};
  caps->OutputReportByteLength = 9;
  return HIDP_STATUS_SUCCESS;
}
#endif
BOOLEAN HidD_GetIndexedString(TmHidDevice*, uint32_t index, void* buffer, uint32_t length) {
  const char16_t* s = index == 5 ? u"AB" : u"CD";
  if (length < 6) return 0;
  std::memcpy(buffer, s, 6);
  return 1;
}

}  // extern "C"
