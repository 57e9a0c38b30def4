// FakeHid: an in-process test double of the HID services table. It presents
// seats with any identifiers, report lengths and strings, plugs and unplugs
// them, records every output report written (with the handle and path it
// went to), and fails writes, opens or the enumeration on demand.
//
// Its functions are plain C functions, as the module's are, so they reach
// the double through one process-wide pointer: at most one FakeHid exists
// at a time. Every function of the table and every method here is
// thread-safe (one mutex inside); the table may be called from the engine's
// timer thread while a test drives the double.
#ifndef TREMMOX_DEVICE_TESTING_FAKE_HID_H
#define TREMMOX_DEVICE_TESTING_FAKE_HID_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_functions.h"
#include "tremmox/seat_ids.h"

namespace tremmox::device::testing {

struct FakeSeat {
  uint16_t vendor = TMSEAT_PANEL_VENDOR;
  uint16_t product = TMSEAT_PANEL_PRODUCT;
  uint16_t version = 0x0222;
  uint16_t outputReportLength = 9;
  std::optional<std::u16string> string5 = u"TMX0";
  std::optional<std::u16string> string6 = u"0042";
  bool openFails = false;        // TmHid_Open refuses it (EACCES)
  bool attributesFail = false;   // HidD_GetAttributes fails
  bool capsFail = false;         // HidP_GetCaps answers invalid data
};

struct FakeWrite {
  std::string path;              // the seat the report went to
  uint64_t handle;               // serial number of the handle used
  std::vector<uint8_t> report;   // the bytes as written (enciphered)
};

class FakeHid {
 public:
  static constexpr uint32_t kMaxRecordedBytes = 64;

  FakeHid();
  ~FakeHid();
  FakeHid(const FakeHid&) = delete;
  FakeHid& operator=(const FakeHid&) = delete;

  // The table whose entries reach this double.
  HidFunctions Table() const;

  // Adds a seat at the end of the enumeration; returns its path, new for
  // every plug ("fake:1", "fake:2", ...).
  std::string Plug(const FakeSeat& seat);
  // Takes the seat away: it leaves the enumeration, and writes on handles
  // opened to it fail with ENODEV from now on.
  void Unplug(const std::string& path);
  void UnplugAll();

  // The next `n` writes fail (EIO) / take one byte less than asked.
  void FailWrites(int n);
  void ShortWrites(int n);
  // The enumeration snapshot cannot be made (TmHid_EnumeratePresent null).
  void FailEnumeration(bool fail);
  // Runs `hook` once, inside the next write on a valid handle, on the
  // writing thread and before the write takes effect: a test can act while
  // a writer is at the seat (as a seat that takes long to answer would hold
  // it). No lock of the fake is held while the hook runs.
  void OnNextWrite(std::function<void()> hook);
  // Recording writes can be switched off (benchmarks) or given room ahead;
  // with room reserved, a write allocates nothing (tests that count
  // allocations). Reports of up to kMaxRecordedBytes are recorded.
  void RecordWrites(bool record);
  void ReserveWrites(size_t n);

  std::vector<FakeWrite> Writes() const;
  size_t WriteCount() const;
  void ClearWrites();
  int OpenHandles() const;   // handles opened and not closed yet
  int Opens() const;         // TmHid_Open calls that succeeded
  int Enumerations() const;  // TmHid_EnumeratePresent calls

  // --- the table's functions, called through Table() ----------------------
  TmHidDeviceList* Enumerate();
  TmHidDevice* Open(const char* path);
  bool Write(TmHidDevice* device, const void* report, uint32_t length, uint32_t* written);
  void Close(TmHidDevice* device);
  bool GetAttributes(TmHidDevice* device, HIDD_ATTRIBUTES* attributes);
  bool GetPreparsedData(TmHidDevice* device, PHIDP_PREPARSED_DATA* data);
  bool GetIndexedString(TmHidDevice* device, uint32_t index, void* buffer, uint32_t length);

 private:
  struct Plugged {
    std::string path;
    FakeSeat seat;
    bool present;
  };
  struct Recorded {
    size_t seat;  // index into seats_
    uint64_t handle;
    uint32_t length;
    uint8_t bytes[kMaxRecordedBytes];
  };
  Plugged* FindPlugged(const std::string& path);

  mutable std::mutex mutex_;
  std::vector<Plugged> seats_;
  std::vector<Recorded> writes_;
  int plugCount_ = 0;
  uint64_t handleCount_ = 0;
  int openHandles_ = 0;
  int opens_ = 0;
  int enumerations_ = 0;
  int failWrites_ = 0;
  int shortWrites_ = 0;
  bool failEnumeration_ = false;
  bool recordWrites_ = true;
  std::function<void()> writeHook_;
};

}  // namespace tremmox::device::testing

#endif  // TREMMOX_DEVICE_TESTING_FAKE_HID_H
