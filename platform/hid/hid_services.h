// HID services: the C ABI of libtremmox-hid.so.
//
// The library finds, opens and talks to HID interfaces: real devices through
// Linux hidraw, and virtual seats played by tremmox-seatsim. One enumeration
// lists both. Programs do not link against the module: they load it by name
// (TREMMOX_HID_MODULE overrides "libtremmox-hid.so.0", the SONAME, so that
// the unversioned development link is not needed at run time) with dlopen and bind
// each function by its name with dlsym, so every function below is exported
// with C linkage under exactly the name given here. A missing module, or a
// missing function, is to be treated as "no HID services": every search
// finds nothing.
//
// Conventions
// - A device handle (TmHidDevice*) stands for one open interface, like a file
//   handle. TMHID_INVALID_HANDLE (null) is the invalid value.
// - Report buffers start with the report identifier in byte 0, and every
//   length counts that byte. Devices without numbered reports use identifier 0.
// - Strings of the device are UTF-16 (char16_t), zero-terminated.
// - Functions returning BOOLEAN give 1 on success and 0 on failure; functions
//   returning a pointer give null on failure. After any failure,
//   TmHid_LastError() on the same thread gives the reason as an errno value
//   (ENODEV: the device is gone; ETIMEDOUT: it did not answer in time;
//   EINVAL: a bad argument; EMSGSIZE: a report of the wrong length; ENOENT:
//   no such path). A success does not clear it. TmHid_LastErrorText() gives
//   the same failure in words, for people.
// - Thread rules: every function may be called from any thread. Calls on one
//   handle from several threads are serialised inside the module. A handle
//   must not be used after TmHid_Close.
// - Blocking: calls that exchange data with a device block until it answers,
//   for at most TMHID_IO_TIMEOUT_MS; then they fail with ETIMEDOUT. A device
//   that stalls never blocks a caller for longer. Virtual seats: each
//   exchange with the simulator is bounded so; opening one and asking the
//   simulator for its seats is a connection plus one exchange. Real devices:
//   the kernel bounds each hidraw transfer by its own USB time-out (5 s),
//   which the module cannot shorten.
#ifndef TREMMOX_PLATFORM_HID_SERVICES_H
#define TREMMOX_PLATFORM_HID_SERVICES_H

#include <stdint.h>

#include "tremmox/guid.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TMHID_MODULE_NAME "libtremmox-hid.so.0"
#define TMHID_MODULE_ENV "TREMMOX_HID_MODULE"
#define TMHID_IO_TIMEOUT_MS 1000
#define TMHID_MAX_PATH 260
// The udev rule installed with the module, which gives the person at the
// seat access to the seat's hidraw node.
#define TMHID_UDEV_RULE_NAME "70-tremmox.rules"

typedef uint8_t BOOLEAN;
typedef int32_t NTSTATUS;

typedef struct TmHidDevice TmHidDevice;
#define TMHID_INVALID_HANDLE ((TmHidDevice*)0)

// Answer of HidP_GetCaps when the capabilities were read.
#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000)
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS)0xC0110001)

typedef struct HIDD_ATTRIBUTES {
  uint32_t Size;           // set by the caller to sizeof(HIDD_ATTRIBUTES)
  uint16_t VendorID;
  uint16_t ProductID;
  uint16_t VersionNumber;  // bcdDevice; the seat's firmware version
} HIDD_ATTRIBUTES;

// Report lengths are the largest report of each kind, report identifier byte
// included (1 + the longest report's data when the device numbers no report).
typedef struct HIDP_CAPS {
  uint16_t Usage;
  uint16_t UsagePage;
  uint16_t InputReportByteLength;
  uint16_t OutputReportByteLength;
  uint16_t FeatureReportByteLength;
  uint16_t Reserved[17];
} HIDP_CAPS;

typedef struct TmHidPreparsedData* PHIDP_PREPARSED_DATA;

// ---------------------------------------------------------------------------
// Enumeration of present interfaces

typedef struct TmHidDeviceList TmHidDeviceList;

// Takes a snapshot of the HID interfaces present now: real hidraw devices
// first (in the kernel's order), then the simulator's seats (in plug order).
// A simulator that is not running contributes nothing. Returns null only when
// the snapshot cannot be made at all (reason in TmHid_LastError). Blocks for
// at most TMHID_IO_TIMEOUT_MS.
TmHidDeviceList* TmHid_EnumeratePresent(void);

// Number of interfaces in the snapshot.
uint32_t TmHid_DeviceListCount(const TmHidDeviceList* list);

// Path of interface `index`, valid until the list is freed; null when index
// is past the end. Paths are at most TMHID_MAX_PATH - 1 bytes: real devices
// are "/dev/hidrawN", virtual seats "seatsim:<socket>#<serial of the plug>".
const char* TmHid_DeviceListPath(const TmHidDeviceList* list, uint32_t index);

// Frees the snapshot; null is accepted.
void TmHid_FreeDeviceList(TmHidDeviceList* list);

// Vendor, product and version of interface `index` as far as they are known
// without opening it, so also for a node that TmHid_Open refuses: a real
// device's from sysfs (read at this call; VersionNumber is 0 when the device
// is not on USB), a virtual seat's as the simulator listed it at the
// snapshot. attributes->Size must be at least sizeof(HIDD_ATTRIBUTES).
// Returns 1 and fills *attributes, or 0 and leaves it untouched: EINVAL
// (null list or attributes, index past the end, Size too small), ENOENT or
// EIO (sysfs cannot tell: the device left, or is not what it seems). Added
// after the first release of the ABI: a program that must also work with an
// older module binds it as optional.
BOOLEAN TmHid_DeviceListAttributes(const TmHidDeviceList* list, uint32_t index,
                                   HIDD_ATTRIBUTES* attributes);

// ---------------------------------------------------------------------------
// Open, write, close

// Opens the interface at `path` for reading and writing, shared: other
// handles, in this process or others, may be open on it at the same time.
// Returns TMHID_INVALID_HANDLE on failure: ENOENT (nothing at that path, or
// no simulator or no plugged seat behind a virtual seat's path), EACCES,
// ENODEV (not a HID interface, or it left), ETIMEDOUT, EINVAL (null or empty
// path), ENAMETOOLONG (TMHID_MAX_PATH bytes or more). TmHid_LastErrorText()
// then starts with the path: "/dev/hidraw3: permission denied". When the
// hidraw node refused for lack of permission is a seat's (one of the vendor
// and product pairs the library drives, which the udev rule covers), the
// text goes on with what to do: "/dev/hidraw3: permission denied; install
// the udev rule 70-tremmox.rules ...". Only such a text contains
// TMHID_UDEV_RULE_NAME, so a caller can tell a seat it may not use from
// another device it may not open.
TmHidDevice* TmHid_Open(const char* path);

// Writes one output report of `length` bytes (byte 0 is the report id) and
// stores the number of bytes the device took in *written (0 on failure;
// `written` may be null). A short write succeeds with *written < length.
// Fails with ENODEV when the device has gone: the handle stays valid to close
// but never works again, even when the device comes back (it comes back as a
// new interface, under a new path for a virtual seat). A virtual seat takes
// only reports of exactly its OutputReportByteLength (EMSGSIZE otherwise).
BOOLEAN TmHid_Write(TmHidDevice* device, const void* report, uint32_t length,
                    uint32_t* written);

// Closes the handle; TMHID_INVALID_HANDLE is accepted and ignored.
void TmHid_Close(TmHidDevice* device);

// Reason for the calling thread's last failure, as an errno value.
int TmHid_LastError(void);

// The calling thread's last failure in words, one line without a final
// full stop; "" before any failure. Owned by the module and valid on this
// thread until its next call into the module.
const char* TmHid_LastErrorText(void);

// ---------------------------------------------------------------------------
// Services named like the system HID library's

// Interface class identifier of HID devices (a fixed value).
void HidD_GetHidGuid(GUID* guid);

// Vendor, product and version of the open device. attributes->Size must be
// at least sizeof(HIDD_ATTRIBUTES).
BOOLEAN HidD_GetAttributes(TmHidDevice* device, HIDD_ATTRIBUTES* attributes);

// Parsed report descriptor of the open device; release with
// HidD_FreePreparsedData.
BOOLEAN HidD_GetPreparsedData(TmHidDevice* device, PHIDP_PREPARSED_DATA* data);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);

// Report lengths from the parsed descriptor. HIDP_STATUS_SUCCESS or
// HIDP_STATUS_INVALID_PREPARSED_DATA.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps);

// Device string `index` (USB string descriptor) as zero-terminated UTF-16
// into `buffer` of `length` bytes. Fails with EMSGSIZE when it does not fit,
// ENOENT when the device has no such string.
BOOLEAN HidD_GetIndexedString(TmHidDevice* device, uint32_t index, void* buffer,
                              uint32_t length);

// Feature reports. `report` holds the report id in byte 0 and has `length`
// bytes, normally FeatureReportByteLength. GetFeature sends the id and fills
// the rest with the device's answer (zeros past a shorter answer); on
// failure the buffer is left as it was. A virtual seat numbers no report
// (EINVAL for an id other than 0) and wants at least its feature length for
// GetFeature (EMSGSIZE).
BOOLEAN HidD_SetFeature(TmHidDevice* device, const void* report, uint32_t length);
BOOLEAN HidD_GetFeature(TmHidDevice* device, void* report, uint32_t length);

// ---------------------------------------------------------------------------
// Device-change notification

typedef struct TmHidMonitor TmHidMonitor;

typedef enum TmHidChangeKind {
  TMHID_ARRIVED = 1,
  TMHID_REMOVED = 2,
} TmHidChangeKind;

typedef struct TmHidChange {
  TmHidChangeKind kind;
  char path[TMHID_MAX_PATH];
} TmHidChange;

// Starts watching for HID interfaces that arrive or leave (udev for real
// devices, the simulator's plug events for virtual seats). A simulator that
// starts later at the socket path is noticed and its seats arrive; one that
// dies has its seats removed. Null on failure (neither udev nor the
// simulator's socket can be watched). Subscribing to a running simulator
// takes two connections and two exchanges, each bounded by
// TMHID_IO_TIMEOUT_MS.
//
// What a monitor reports:
// - Only changes after TmHid_MonitorOpen returned: the interfaces present
//   then are not reported as arrivals. Changes before it are lost.
// - So a program that follows the devices opens the monitor first and then
//   enumerates (TmHid_EnumeratePresent). A change between the two is both in
//   the snapshot (or missing from it) and reported: an arrival of a path it
//   already knows, or a removal of a path it never saw, is no news to it.
// - A change carries its kind and the interface's path: the same path the
//   enumeration lists and the arrival gave. A removal carries nothing else:
//   the device is gone, so its vendor and product can no longer be read
//   (TmHid_Open of its path fails). A program that needs to know what left
//   keeps the identities it learnt (HidD_GetAttributes, or
//   TmHid_DeviceListAttributes of a snapshot) by path.
// - A device that restarts (a seat after its restart or defaults command)
//   is reported as the removal of its old path, then the arrival of its new
//   one, in that order. A virtual seat comes back under a new path; a real
//   one may come back under the same /dev/hidrawN.
// - Real devices are reported from udevd's events, so they need udevd
//   running (the rule that admits the seat runs there too). Without udevd
//   (a container, an early-boot shell) the monitor still opens and reports
//   virtual seats, but no real device ever arrives or leaves: its
//   descriptor never becomes readable for them. A program that must follow
//   real seats there enumerates again from time to time.
TmHidMonitor* TmHid_MonitorOpen(void);

// A descriptor that becomes readable (poll/select) when changes are waiting.
// Owned by the monitor: do not read or close it.
int TmHid_MonitorFd(const TmHidMonitor* monitor);

// Takes the next waiting change without blocking: 1 and *change filled, or 0
// when none waits. The descriptor stays readable while changes wait, so
// taking one change per wake-up loses none.
int TmHid_MonitorNext(TmHidMonitor* monitor, TmHidChange* change);

// Stops watching; null is accepted.
void TmHid_MonitorClose(TmHidMonitor* monitor);

// ---------------------------------------------------------------------------
// Function types, for binding by name

typedef TmHidDeviceList* (*PFN_TmHid_EnumeratePresent)(void);
typedef uint32_t (*PFN_TmHid_DeviceListCount)(const TmHidDeviceList*);
typedef const char* (*PFN_TmHid_DeviceListPath)(const TmHidDeviceList*, uint32_t);
typedef void (*PFN_TmHid_FreeDeviceList)(TmHidDeviceList*);
typedef BOOLEAN (*PFN_TmHid_DeviceListAttributes)(const TmHidDeviceList*, uint32_t,
                                                  HIDD_ATTRIBUTES*);
typedef TmHidDevice* (*PFN_TmHid_Open)(const char*);
typedef BOOLEAN (*PFN_TmHid_Write)(TmHidDevice*, const void*, uint32_t, uint32_t*);
typedef void (*PFN_TmHid_Close)(TmHidDevice*);
typedef int (*PFN_TmHid_LastError)(void);
typedef const char* (*PFN_TmHid_LastErrorText)(void);
typedef void (*PFN_HidD_GetHidGuid)(GUID*);
typedef BOOLEAN (*PFN_HidD_GetAttributes)(TmHidDevice*, HIDD_ATTRIBUTES*);
typedef BOOLEAN (*PFN_HidD_GetPreparsedData)(TmHidDevice*, PHIDP_PREPARSED_DATA*);
typedef BOOLEAN (*PFN_HidD_FreePreparsedData)(PHIDP_PREPARSED_DATA);
typedef NTSTATUS (*PFN_HidP_GetCaps)(PHIDP_PREPARSED_DATA, HIDP_CAPS*);
typedef BOOLEAN (*PFN_HidD_GetIndexedString)(TmHidDevice*, uint32_t, void*, uint32_t);
typedef BOOLEAN (*PFN_HidD_SetFeature)(TmHidDevice*, const void*, uint32_t);
typedef BOOLEAN (*PFN_HidD_GetFeature)(TmHidDevice*, void*, uint32_t);
typedef TmHidMonitor* (*PFN_TmHid_MonitorOpen)(void);
typedef int (*PFN_TmHid_MonitorFd)(const TmHidMonitor*);
typedef int (*PFN_TmHid_MonitorNext)(TmHidMonitor*, TmHidChange*);
typedef void (*PFN_TmHid_MonitorClose)(TmHidMonitor*);

#ifdef __cplusplus
}
#endif

#endif  // TREMMOX_PLATFORM_HID_SERVICES_H
