/*
 * Implements the double declared in fake_hid.h: plain extern "C" functions, gathered into a
 * HidFunctions table by Table(), forward each call to the one FakeHid registered in `current`,
 * whose methods act on the plugged seats under a single mutex. The opaque handle, list and
 * preparsed-data types are plain structs here; Open, Enumerate and GetPreparsedData allocate them
 * with new, and Close, FakeFreeList and FakeFreePreparsedData delete them. Error codes go to
 * thread-local slots, so a thread reads only what its own last failing call set. A FakeHid must
 * exist before any table function runs, and only one may exist at a time.
 */
#include "device/testing/fake_hid.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "device/supported_devices.h"

// The opaque types of the services ABI, as this double defines them.
struct TmHidDevice {
  // Numbered from 1 by Open and never reused, so the recorded writes can tell two handles to the
  // same seat apart.
  uint64_t serial;
  // Each call looks the seat up again by this path, which is how an Unplug reaches handles that
  // are already open.
  std::string path;
};
struct TmHidDeviceList {
  std::vector<std::string> paths;
};
struct TmHidPreparsedData {
  // Filled from the seat when the data is fetched; a later change to the seat does not reach data
  // already handed out.
  uint16_t outputReportLength;
  // False when the seat has capsFail: fetching the data still succeeds, and only FakeGetCaps
  // reports the failure.
  bool valid;
};

namespace tremmox::device::testing {
namespace {

// Set by the constructor and cleared by the destructor; the C functions have no other way to reach
// the double.
FakeHid* current = nullptr;
// Per thread, so a timer thread's failure does not overwrite the error a test thread is about to
// read. A success leaves the old value.
thread_local int lastError = 0;
thread_local std::string lastErrorText;

// Aborts rather than throwing, because its callers are C functions that are called through the
// table.
FakeHid& Current() {
  if (current == nullptr) std::abort();
  return *current;
}

extern "C" {
TmHidDeviceList* FakeEnumerate() {
  return Current().Enumerate();
}
uint32_t FakeListCount(const TmHidDeviceList* list) {
  return list == nullptr ? 0 : static_cast<uint32_t>(list->paths.size());
}
const char* FakeListPath(const TmHidDeviceList* list, uint32_t index) {
  if (list == nullptr || index >= list->paths.size()) return nullptr;
  return list->paths[index].c_str();
}
void FakeFreeList(TmHidDeviceList* list) { delete list; }
TmHidDevice* FakeOpen(const char* path) { return Current().Open(path); }
BOOLEAN FakeWriteReport(TmHidDevice* device, const void* report, uint32_t length, uint32_t* written) {
  return Current().Write(device, report, length, written) ? 1 : 0;
}
void FakeClose(TmHidDevice* device) { Current().Close(device); }
int FakeLastError() { return lastError; }
const char* FakeLastErrorText() { return lastErrorText.c_str(); }
void FakeGetHidGuid(GUID* guid) {
  *guid = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}
BOOLEAN FakeGetAttributes(TmHidDevice* device, HIDD_ATTRIBUTES* attributes) {
  return Current().GetAttributes(device, attributes) ? 1 : 0;
}
BOOLEAN FakeGetPreparsedData(TmHidDevice* device, PHIDP_PREPARSED_DATA* data) {
  return Current().GetPreparsedData(device, data) ? 1 : 0;
}
BOOLEAN FakeFreePreparsedData(PHIDP_PREPARSED_DATA data) {
  delete data;
  return 1;
}
// Only the output and feature report lengths are set; every other capability stays zeroed.
NTSTATUS FakeGetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) {
  if (data == nullptr || !data->valid) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = HIDP_CAPS{};
  caps->OutputReportByteLength = data->outputReportLength;
  caps->FeatureReportByteLength = 65;
  return HIDP_STATUS_SUCCESS;
}
BOOLEAN FakeGetIndexedString(TmHidDevice* device, uint32_t index, void* buffer, uint32_t length) {
  return Current().GetIndexedString(device, index, buffer, length) ? 1 : 0;
}
}  // extern "C"

}  // namespace

// The single `current` pointer means a second instance would take over the first one's calls, so
// it is refused with a logic_error.
FakeHid::FakeHid() {
  if (current != nullptr) throw std::logic_error("one FakeHid at a time");
  current = this;
}

FakeHid::~FakeHid() { current = nullptr; }

HidFunctions FakeHid::Table() const {
  HidFunctions f;
  f.TmHid_EnumeratePresent = &FakeEnumerate;
  f.TmHid_DeviceListCount = &FakeListCount;
  f.TmHid_DeviceListPath = &FakeListPath;
  f.TmHid_FreeDeviceList = &FakeFreeList;
  f.TmHid_Open = &FakeOpen;
  f.TmHid_Write = &FakeWriteReport;
  f.TmHid_Close = &FakeClose;
  f.TmHid_LastError = &FakeLastError;
  f.TmHid_LastErrorText = &FakeLastErrorText;
  f.HidD_GetHidGuid = &FakeGetHidGuid;
  f.HidD_GetAttributes = &FakeGetAttributes;
  f.HidD_GetPreparsedData = &FakeGetPreparsedData;
  f.HidD_FreePreparsedData = &FakeFreePreparsedData;
  f.HidP_GetCaps = &FakeGetCaps;
  f.HidD_GetIndexedString = &FakeGetIndexedString;
  return f;
}

// The counter only grows: plugging the same seat again after an unplug gives a new path, e.g.
// "fake:1" then "fake:2".
std::string FakeHid::Plug(const FakeSeat& seat) {
  std::lock_guard lock(mutex_);
  std::string path = "fake:" + std::to_string(++plugCount_);
  seats_.push_back(Plugged{path, seat, true});
  return path;
}

// The entry stays in seats_ with present cleared; recorded writes keep their index into seats_,
// and open handles fail with ENODEV.
void FakeHid::Unplug(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (Plugged* p = FindPlugged(path)) p->present = false;
}

void FakeHid::UnplugAll() {
  std::lock_guard lock(mutex_);
  for (Plugged& p : seats_) p.present = false;
}

// Only writes that pass the null-handle and presence checks use up this count. Example:
// FailWrites(2), then three writes to a present seat give EIO, EIO, success.
void FakeHid::FailWrites(int n) {
  std::lock_guard lock(mutex_);
  failWrites_ = n;
}

void FakeHid::ShortWrites(int n) {
  std::lock_guard lock(mutex_);
  shortWrites_ = n;
}

void FakeHid::FailEnumeration(bool fail) {
  std::lock_guard lock(mutex_);
  failEnumeration_ = fail;
}

void FakeHid::RecordWrites(bool record) {
  std::lock_guard lock(mutex_);
  recordWrites_ = record;
}

// Lets a later recording push_back without allocating, as long as at most `n` writes are recorded.
void FakeHid::ReserveWrites(size_t n) {
  std::lock_guard lock(mutex_);
  writes_.reserve(n);
}

// Copies under the lock, so the caller holds a snapshot that later writes do not change.
std::vector<FakeWrite> FakeHid::Writes() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeWrite> out;
  for (const Recorded& r : writes_) {
    out.push_back(FakeWrite{seats_[r.seat].path, r.handle,
                            std::vector<uint8_t>(r.bytes, r.bytes + r.length)});
  }
  return out;
}

size_t FakeHid::WriteCount() const {
  std::lock_guard lock(mutex_);
  return writes_.size();
}

void FakeHid::ClearWrites() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}

int FakeHid::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return openHandles_;
}

int FakeHid::Opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

int FakeHid::Enumerations() const {
  std::lock_guard lock(mutex_);
  return enumerations_;
}

FakeHid::Plugged* FakeHid::FindPlugged(const std::string& path) {
  for (Plugged& p : seats_) {
    if (p.path == path) return &p;
  }
  return nullptr;
}

// Counted even when it fails, so tests can check that a search was attempted. The list holds
// present seats in plug order, and the caller frees it.
TmHidDeviceList* FakeHid::Enumerate() {
  std::lock_guard lock(mutex_);
  ++enumerations_;
  if (failEnumeration_) {
    lastError = EIO;
    return nullptr;
  }
  auto* list = new TmHidDeviceList;
  for (const Plugged& p : seats_) {
    if (p.present) list->paths.push_back(p.path);
  }
  return list;
}

// A null path and an unknown or unplugged path both give ENOENT.
TmHidDevice* FakeHid::Open(const char* path) {
  std::lock_guard lock(mutex_);
  Plugged* p = path != nullptr ? FindPlugged(path) : nullptr;
  if (p == nullptr || !p->present) {
    lastError = ENOENT;
    return nullptr;
  }
  // Counted in neither opens_ nor openHandles_; the error text names the path and adds the rule
  // hint only for a supported vendor and product.
  if (p->seat.openFails) {
    // As the module words it: the rule is named for a seat only.
    lastError = EACCES;
    lastErrorText = p->path + ": permission denied";
    if (IsSupportedDevice(p->seat.vendor, p->seat.product))
      lastErrorText += "; install the udev rule " TMHID_UDEV_RULE_NAME;
    return nullptr;
  }
  ++opens_;
  ++openHandles_;
  return new TmHidDevice{++handleCount_, p->path};
}

void FakeHid::OnNextWrite(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  writeHook_ = std::move(hook);
}

// The hook is swapped out under the lock and run without it, so it runs once and may call back
// into the double; a null handle neither runs nor uses it.
bool FakeHid::Write(TmHidDevice* device, const void* report, uint32_t length, uint32_t* written) {
  if (device != nullptr) {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook.swap(writeHook_);
    }
    if (hook) hook();
  }
  // The order of checks decides which error a test sees: null handle EINVAL, then unplugged
  // ENODEV, then a pending failure EIO, then a length mismatch EMSGSIZE.
  std::lock_guard lock(mutex_);
  *written = 0;
  if (device == nullptr) {
    lastError = EINVAL;
    return false;
  }
  Plugged* p = FindPlugged(device->path);
  if (p == nullptr || !p->present) {
    lastError = ENODEV;
    return false;
  }
  if (failWrites_ > 0) {
    --failWrites_;
    lastError = EIO;
    return false;
  }
  // Only the seat's exact report length is accepted: with a 9-byte seat, an 8-byte report fails
  // and nothing is recorded.
  if (length != p->seat.outputReportLength) {
    lastError = EMSGSIZE;
    return false;
  }
  uint32_t taken = length;
  // A short write still returns true but reports one byte fewer, e.g. 9 asked, 8 written; the
  // caller has to compare the counts.
  if (shortWrites_ > 0) {
    --shortWrites_;
    taken = length - 1;
  }
  // Records only what was taken, capped at kMaxRecordedBytes, so a short write shows up one byte
  // shorter in Writes().
  if (recordWrites_) {
    Recorded r{static_cast<size_t>(p - seats_.data()), device->serial,
               std::min(taken, kMaxRecordedBytes), {}};
    std::memcpy(r.bytes, report, r.length);
    writes_.push_back(r);
  }
  *written = taken;
  return true;
}

// A null handle is ignored and does not change the open-handle count.
void FakeHid::Close(TmHidDevice* device) {
  if (device == nullptr) return;
  std::lock_guard lock(mutex_);
  --openHandles_;
  delete device;
}

// A caller that leaves Size below the structure's size is refused with ENODEV, the same error as
// an unplugged seat.
bool FakeHid::GetAttributes(TmHidDevice* device, HIDD_ATTRIBUTES* attributes) {
  std::lock_guard lock(mutex_);
  Plugged* p = FindPlugged(device->path);
  if (p == nullptr || !p->present || p->seat.attributesFail ||
      attributes->Size < sizeof(HIDD_ATTRIBUTES)) {
    lastError = ENODEV;
    return false;
  }
  attributes->VendorID = p->seat.vendor;
  attributes->ProductID = p->seat.product;
  attributes->VersionNumber = p->seat.version;
  return true;
}

bool FakeHid::GetPreparsedData(TmHidDevice* device, PHIDP_PREPARSED_DATA* data) {
  std::lock_guard lock(mutex_);
  Plugged* p = FindPlugged(device->path);
  if (p == nullptr || !p->present) {
    lastError = ENODEV;
    return false;
  }
  *data = new TmHidPreparsedData{p->seat.outputReportLength, !p->seat.capsFail};
  return true;
}

bool FakeHid::GetIndexedString(TmHidDevice* device, uint32_t index, void* buffer,
                               uint32_t length) {
  std::lock_guard lock(mutex_);
  Plugged* p = FindPlugged(device->path);
  if (p == nullptr || !p->present) {
    lastError = ENODEV;
    return false;
  }
  // Only indices 5 and 6 exist; any other index, or a string the seat lacks, gives ENOENT.
  const std::optional<std::u16string>& s =
      index == 5 ? p->seat.string5 : index == 6 ? p->seat.string6 : std::nullopt;
  if (!s) {
    lastError = ENOENT;
    return false;
  }
  // The terminator is counted: u"TMX0" needs (4 + 1) * 2 = 10 bytes, so a 9-byte buffer fails with
  // EMSGSIZE.
  const size_t bytes = (s->size() + 1) * sizeof(char16_t);
  if (bytes > length) {
    lastError = EMSGSIZE;
    return false;
  }
  std::memcpy(buffer, s->c_str(), bytes);
  return true;
}

}  // namespace tremmox::device::testing
