// A HID services module with one interface that may not be opened, as the
// real module reports a seat's hidraw node when the udev rule is missing:
// TmHid_Open fails with EACCES and TmHid_LastErrorText says why. The text is
// taken from the environment variable LOCKED_SEAT_TEXT at each call, so that
// one test process can play a seat (text naming the udev rule) and another
// device (plain "permission denied").
#include <cerrno>
#include <cstdlib>

#include "platform/hid/hid_services.h"

struct TmHidDeviceList {
  int unused;
};

namespace {
TmHidDeviceList theList;
thread_local int lastError = 0;
}  // namespace

extern "C" {

TmHidDeviceList* TmHid_EnumeratePresent(void) { return &theList; }
uint32_t TmHid_DeviceListCount(const TmHidDeviceList*) { return 1; }
const char* TmHid_DeviceListPath(const TmHidDeviceList*, uint32_t index) {
  return index == 0 ? "/dev/hidraw3" : nullptr;
}
void TmHid_FreeDeviceList(TmHidDeviceList*) {}
TmHidDevice* TmHid_Open(const char*) {
  lastError = EACCES;
  return nullptr;
}
BOOLEAN TmHid_Write(TmHidDevice*, const void*, uint32_t, uint32_t* written) {
  if (written != nullptr) *written = 0;
  lastError = EINVAL;
  return 0;
}
void TmHid_Close(TmHidDevice*) {}
int TmHid_LastError(void) { return lastError; }
const char* TmHid_LastErrorText(void) {
  const char* text = std::getenv("LOCKED_SEAT_TEXT");
  return text != nullptr ? text : "";
}
void HidD_GetHidGuid(GUID* guid) { *guid = GUID{}; }
BOOLEAN HidD_GetAttributes(TmHidDevice*, HIDD_ATTRIBUTES*) { return 0; }
BOOLEAN HidD_GetPreparsedData(TmHidDevice*, PHIDP_PREPARSED_DATA*) { return 0; }
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA) { return 0; }
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA, HIDP_CAPS*) {
  return HIDP_STATUS_INVALID_PREPARSED_DATA;
}
BOOLEAN HidD_GetIndexedString(TmHidDevice*, uint32_t, void*, uint32_t) { return 0; }

}  // extern "C"
