/* The HID services ABI from C: hid_services.h compiles as C11 (with -Wall
 * -Werror), and a C program binds every function by name and calls it
 * against a simulator started on a private socket.
 *
 *   c_abi_test SEATSIM_PROGRAM MODULE_FILE
 *
 * Exit status 0 when every check held; each failed check prints a line. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <uchar.h>
#include <unistd.h>

#include "platform/hid/hid_services.h"
#include "tremmox/seat_ids.h"

/* Counts failed checks; main turns any nonzero count into exit status 1. */
static int failures = 0;

/* A failed check is printed with its file, line and condition text and counted, but execution
   carries on, so one run reports every failure. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* Every function of the ABI, bound by its name. */
static struct {
  PFN_TmHid_EnumeratePresent EnumeratePresent;
  PFN_TmHid_DeviceListCount DeviceListCount;
  PFN_TmHid_DeviceListPath DeviceListPath;
  PFN_TmHid_FreeDeviceList FreeDeviceList;
  PFN_TmHid_DeviceListAttributes DeviceListAttributes;
  PFN_TmHid_Open Open;
  PFN_TmHid_Write Write;
  PFN_TmHid_Close Close;
  PFN_TmHid_LastError LastError;
  PFN_TmHid_LastErrorText LastErrorText;
  PFN_HidD_GetHidGuid GetHidGuid;
  PFN_HidD_GetAttributes GetAttributes;
  PFN_HidD_GetPreparsedData GetPreparsedData;
  PFN_HidD_FreePreparsedData FreePreparsedData;
  PFN_HidP_GetCaps GetCaps;
  PFN_HidD_GetIndexedString GetIndexedString;
  PFN_HidD_SetFeature SetFeature;
  PFN_HidD_GetFeature GetFeature;
  PFN_TmHid_MonitorOpen MonitorOpen;
  PFN_TmHid_MonitorFd MonitorFd;
  PFN_TmHid_MonitorNext MonitorNext;
  PFN_TmHid_MonitorClose MonitorClose;
} hid;

/* Looks up every entry with dlsym, reporting each missing name instead of stopping at the first;
   returns 1 only when all were found. */
static int Bind(void* module) {
  int missing = 0;
/* The PFN_ type is built from the exported name, so each field gets the pointer type that the
   header declares for that function. */
#define BIND(field, name)                                     \
  hid.field = (PFN_##name)dlsym(module, #name);               \
  if (hid.field == NULL) {                                    \
    fprintf(stderr, "the module lacks %s\n", #name);          \
    missing = 1;                                              \
  }
  BIND(EnumeratePresent, TmHid_EnumeratePresent)
  BIND(DeviceListCount, TmHid_DeviceListCount)
  BIND(DeviceListPath, TmHid_DeviceListPath)
  BIND(FreeDeviceList, TmHid_FreeDeviceList)
  BIND(DeviceListAttributes, TmHid_DeviceListAttributes)
  BIND(Open, TmHid_Open)
  BIND(Write, TmHid_Write)
  BIND(Close, TmHid_Close)
  BIND(LastError, TmHid_LastError)
  BIND(LastErrorText, TmHid_LastErrorText)
  BIND(GetHidGuid, HidD_GetHidGuid)
  BIND(GetAttributes, HidD_GetAttributes)
  BIND(GetPreparsedData, HidD_GetPreparsedData)
  BIND(FreePreparsedData, HidD_FreePreparsedData)
  BIND(GetCaps, HidP_GetCaps)
  BIND(GetIndexedString, HidD_GetIndexedString)
  BIND(SetFeature, HidD_SetFeature)
  BIND(GetFeature, HidD_GetFeature)
  BIND(MonitorOpen, TmHid_MonitorOpen)
  BIND(MonitorFd, TmHid_MonitorFd)
  BIND(MonitorNext, TmHid_MonitorNext)
  BIND(MonitorClose, TmHid_MonitorClose)
#undef BIND
  return !missing;
}

/* Seconds on the monotonic clock, so the deadlines below do not move when the wall clock is
   changed. */
static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs "SEATSIM ctl --socket SOCKET COMMAND SEAT"; its exit status. */
static int Ctl(const char* program, const char* socket, const char* command, const char* seat) {
  /* The child becomes the control command; _exit(127) on a failed exec skips the parent's atexit
     handlers and stdio flushing. */
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, "ctl", "--socket", socket, command, seat, (char*)NULL);
    _exit(127);
  }
  int status = 0;
  /* A failed fork or wait, or a command killed by a signal, all give -1, so callers comparing with
     0 treat them as failures. */
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The path of the first virtual seat enumerated now into `path`; 1 when
 * there is one. */
static int FirstVirtualSeat(char path[TMHID_MAX_PATH]) {
  TmHidDeviceList* list = hid.EnumeratePresent();
  int found = 0;
  if (list == NULL) return 0;
  /* The loop stops at the first path with the "seatsim:" prefix and also checks that seat's listed
     identity. */
  for (uint32_t i = 0; i < hid.DeviceListCount(list) && !found; ++i) {
    const char* p = hid.DeviceListPath(list, i);
    if (p != NULL && strncmp(p, "seatsim:", 8) == 0) {
      snprintf(path, TMHID_MAX_PATH, "%s", p);
      found = 1;
      /* Its identity, known without opening it. */
      HIDD_ATTRIBUTES listed;
      memset(&listed, 0, sizeof listed);
      listed.Size = sizeof listed;
      CHECK(hid.DeviceListAttributes(list, i, &listed) == 1);
      CHECK(TmSeat_IsSupported(listed.VendorID, listed.ProductID));
      CHECK(listed.VersionNumber == 0x0223);
    }
  }
  /* Asking for the index equal to the count must give no path, return 0 with EINVAL, and leave the
     caller's structure as it was: filled with 0xAB bytes, so VendorID stays 0xABAB. */
  const uint32_t past_end = hid.DeviceListCount(list);
  HIDD_ATTRIBUTES untouched;
  memset(&untouched, 0xAB, sizeof untouched);
  untouched.Size = sizeof untouched;
  CHECK(hid.DeviceListPath(list, past_end) == NULL);
  CHECK(hid.DeviceListAttributes(list, past_end, &untouched) == 0);
  CHECK(hid.LastError() == EINVAL);
  CHECK(untouched.VendorID == 0xABAB);
  hid.FreeDeviceList(list);
  return found;
}

/* Waits up to `seconds` for the monitor's next change. */
static int NextChange(TmHidMonitor* monitor, TmHidChange* change, double seconds) {
  /* MonitorNext is tried before each wait, and each poll lasts at most 100 ms, so a change is seen
     within about 100 ms even if the descriptor never becomes readable; 0 only once the deadline
     has passed. */
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    if (hid.MonitorNext(monitor, change)) return 1;
    struct pollfd p = {hid.MonitorFd(monitor), POLLIN, 0};
    poll(&p, 1, 100);
  }
  return 0;
}

static void Exercise(const char* program, const char* socket) {
  char path[TMHID_MAX_PATH] = "";
  /* The simulator starts in parallel, so its seat may not be listed yet; enumeration is retried
     every 20 ms for up to 10 seconds. */
  const double deadline = Now() + 10.0;
  while (!FirstVirtualSeat(path) && Now() < deadline) {
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  CHECK(path[0] != '\0');
  /* Without a seat path none of the following checks can run. */
  if (path[0] == '\0') return;

  /* The monitor is opened before seat0 is unplugged and replugged below, so both changes are
     delivered to it. */
  TmHidMonitor* monitor = hid.MonitorOpen();
  CHECK(monitor != NULL);
  if (monitor != NULL) CHECK(hid.MonitorFd(monitor) >= 0);

  GUID guid;
  memset(&guid, 0, sizeof guid);
  hid.GetHidGuid(&guid);
  /* Only the first three fields of the GUID are compared. */
  CHECK(guid.Data1 == 0x4D1E55B2u && guid.Data2 == 0xF16F && guid.Data3 == 0x11CF);

  TmHidDevice* device = hid.Open(path);
  CHECK(device != TMHID_INVALID_HANDLE);
  if (device != TMHID_INVALID_HANDLE) {
    HIDD_ATTRIBUTES attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.Size = sizeof attributes;
    CHECK(hid.GetAttributes(device, &attributes) == 1);
    CHECK(attributes.VendorID == TMSEAT_PANEL_VENDOR && attributes.ProductID == TMSEAT_PANEL_PRODUCT);
    CHECK(attributes.VersionNumber == 0x0223);

    PHIDP_PREPARSED_DATA data = NULL;
    HIDP_CAPS caps;
    memset(&caps, 0, sizeof caps);
    /* Preparsed data from the device is read for its capabilities and then released through the
       module's own free function. */
    CHECK(hid.GetPreparsedData(device, &data) == 1);
    CHECK(hid.GetCaps(data, &caps) == HIDP_STATUS_SUCCESS);
    CHECK(caps.OutputReportByteLength == 9 && caps.FeatureReportByteLength == 9);
    CHECK(hid.FreePreparsedData(data) == 1);

    char16_t text[32];
    /* Filling the buffer with 0xFF first means text[4] == 0 proves a terminator was written; the
       size passed is in bytes (64), not characters. */
    memset(text, 0xFF, sizeof text);
    CHECK(hid.GetIndexedString(device, 5, text, sizeof text) == 1);
    CHECK(text[0] == u'T' && text[1] == u'M' && text[2] == u'X' && text[3] == u'-' && text[4] == 0);

    /* A read request for the parameter block: the seat answers with its
     * header, marked 0x5A. */
    const uint8_t request[9] = {0x00, 0xA5, 0xC5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    uint8_t answer[9];
    memset(answer, 0, sizeof answer);
    /* The request must be sent before the answer is fetched: GetFeature returns the seat's reply
       to the preceding SetFeature. */
    CHECK(hid.SetFeature(device, request, sizeof request) == 1);
    CHECK(hid.GetFeature(device, answer, sizeof answer) == 1);
    CHECK(answer[1] == 0x5A);

    /* A zeroed frame of the full 9-byte report length must be written whole. */
    const uint8_t frame[9] = {0};
    uint32_t written = 0;
    CHECK(hid.Write(device, frame, sizeof frame, &written) == 1);
    CHECK(written == sizeof frame);
    /* A virtual seat takes reports of its own length only. */
    CHECK(hid.Write(device, frame, 5, &written) == 0);
    /* The short write must fail with EMSGSIZE, reported through LastError. */
    CHECK(hid.LastError() == EMSGSIZE);
    hid.Close(device);
  }

  /* Opening a path that cannot exist must fail with ENOENT, and the error text must begin with
     that path. */
  const char* missing = "/nonexistent/hidraw-of-nobody";
  CHECK(hid.Open(missing) == TMHID_INVALID_HANDLE);
  CHECK(hid.LastError() == ENOENT);
  CHECK(strncmp(hid.LastErrorText(), missing, strlen(missing)) == 0);

  if (monitor != NULL) {
    TmHidChange change;
    /* Unplugging seat0 must report the removal of the very path enumerated earlier; after
       replugging, the arrival must carry a "seatsim:" path that differs from the old one. */
    CHECK(Ctl(program, socket, "unplug", "seat0") == 0);
    CHECK(NextChange(monitor, &change, 10.0) == 1);
    CHECK(change.kind == TMHID_REMOVED);
    CHECK(strcmp(change.path, path) == 0);
    CHECK(Ctl(program, socket, "plug", "seat0") == 0);
    CHECK(NextChange(monitor, &change, 10.0) == 1);
    CHECK(change.kind == TMHID_ARRIVED);
    CHECK(strncmp(change.path, "seatsim:", 8) == 0 && strcmp(change.path, path) != 0);
    hid.MonitorClose(monitor);
  }
  /* Closing an invalid handle and freeing null objects must be accepted; reaching the end of the
     function without a crash is the check. */
  hid.Close(TMHID_INVALID_HANDLE);
  hid.FreeDeviceList(NULL);
  hid.MonitorClose(NULL);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: c_abi_test SEATSIM_PROGRAM MODULE_FILE\n");
    return 2;
  }
  const char* program = argv[1];
  /* The socket goes into a fresh private directory, so concurrent runs cannot collide. */
  char dir[] = "/tmp/tremmox-c-abi-XXXXXX";
  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  char socket[128];
  snprintf(socket, sizeof socket, "%s/seatsim.sock", dir);
  /* The variable is set before the module is loaded, so any lookup of it by the module sees the
     private socket. */
  setenv("TREMMOX_SEATSIM_SOCKET", socket, 1);

  /* RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here instead of
     during a call; RTLD_LOCAL keeps the module's symbols out of the global scope. */
  void* module = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL || !Bind(module)) {
    fprintf(stderr, "cannot bind %s: %s\n", argv[2], module == NULL ? dlerror() : "entries missing");
    rmdir(dir);
    return 1;
  }

  /* The simulator is started only after binding succeeds, so a module with missing entries exits
     without leaving a child behind. */
  const pid_t simulator = fork();
  if (simulator == 0) {
    execl(program, program, "--socket", socket, "--no-view", "--quiet", (char*)NULL);
    _exit(127);
  }
  if (simulator < 0) {
    perror("fork");
    return 1;
  }
  Exercise(program, socket);
  /* The simulator is stopped and reaped before cleanup; the socket file is unlinked because rmdir
     only removes an empty directory. */
  kill(simulator, SIGTERM);
  waitpid(simulator, NULL, 0);
  unlink(socket);
  rmdir(dir);
  if (failures == 0) printf("every check held\n");
  return failures == 0 ? 0 : 1;
}
