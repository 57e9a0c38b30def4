// A seat that is there but may not be opened is named, with the fix, in
// TmGetStatus's line of the diagnostic log: the real libtmApi.so binds a HID
// services module whose one interface is refused for lack of permission, and
// the log is read back.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "tremmox/itremmox.h"

namespace {

namespace fs = std::filesystem;
using tremmox::platform::Hive;
using tremmox::platform::RegistryStore;

constexpr char kSeatText[] =
    "/dev/hidraw3: permission denied; install the udev rule 70-tremmox.rules (it comes with "
    "the installation), then plug the seat in again or run \"udevadm trigger\"";

// The messages of the log, without their time and identifier prefix.
std::vector<std::string> LogMessages(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> messages;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    messages.push_back(line.size() > 44 ? line.substr(44) : line);
  }
  return messages;
}

TEST(SeatAccessLog, TmGetStatusSaysWhyTheSeatThatIsThereWasNotFound) {
  const fs::path dir =
      fs::temp_directory_path() / ("tremmox-access-log-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path log = dir / "tmapi.log";
  RegistryStore store(dir / "registry");
  store.SetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", "DebugInfo", log.string());
  setenv("TREMMOX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  setenv("TREMMOX_HID_MODULE", LOCKED_SEAT_MODULE, 1);

  void* library = dlopen(TMAPI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);
  void* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_Tremmox, IID_IClassFactory, &factory), S_OK);
  void* object = nullptr;
  ASSERT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_ITremmox, &object),
            S_OK);
  static_cast<IClassFactory*>(factory)->Release();
  auto* seat = static_cast<ITremmox*>(object);

  // A seat refused for lack of permission, then a device that is no seat
  // (the module names no rule for it): only the first is worth a word.
  int32_t status = -1;
  setenv("LOCKED_SEAT_TEXT", kSeatText, 1);
  EXPECT_EQ(seat->TmGetStatus(&status), S_OK);
  EXPECT_EQ(status, tremmox::kStatusNoDevice);
  setenv("LOCKED_SEAT_TEXT", "/dev/hidraw3: permission denied", 1);
  EXPECT_EQ(seat->TmGetStatus(&status), S_OK);
  EXPECT_EQ(status, tremmox::kStatusNoDevice);
  seat->Release();

  const std::vector<std::string> messages = LogMessages(log);
  const std::vector<std::string> expected = {
      "Constructed ok.",
      std::string("TmGetStatus - NOT connected: ") + kSeatText,
      "TmGetStatus - NOT connected",
      "tmClose",
      "Destructed ok.",
  };
  EXPECT_EQ(messages, expected);
  fs::remove_all(dir);
}

}  // namespace
