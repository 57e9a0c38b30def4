// Tests of libtmApi.so as a host sees it: loaded with dlopen, reached through
// its four exported entries only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "tremmox/itremmox.h"

namespace {

namespace fs = std::filesystem;
using tremmox::platform::Hive;
using tremmox::platform::RegistryStore;
// What the registration entries return when the store cannot be changed.
constexpr HRESULT kSelfRegErrorClass = static_cast<HRESULT>(0x80040201u);  // SELFREG_E_CLASS

// The build directory comes from an environment variable; without it the library is looked for
// under ./lib relative to the working directory.
fs::path LibraryPath() {
  const char* build = std::getenv("TREMMOX_BUILD_DIR");
  return fs::path(build != nullptr ? build : ".") / "lib" / "libtmApi.so";
}

// Holds one dlopen handle for a test; RTLD_NOW resolves every symbol at load, so a missing
// dependency fails here, and RTLD_LOCAL keeps the library's symbols out of the global scope.
struct Library {
  Library() {
    handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) ADD_FAILURE() << dlerror();
  }
  ~Library() {
    if (handle != nullptr) dlclose(handle);
  }
  // Looks an entry up by name and casts it to the function type F; a failed load or an absent
  // entry aborts the whole process, since the caller would otherwise call through a null pointer,
  // and the message names the missing entry.
  template <class F>
  F Get(const char* name) {
    void* entry = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (entry == nullptr) {
      std::fprintf(stderr, "libtmApi.so does not export %s\n", name);
      std::abort();
    }
    return reinterpret_cast<F>(entry);
  }
  // Asks the class-object entry for the class factory; the pointer returned carries a reference
  // that the caller releases when done.
  IClassFactory* Factory() {
    void* factory = nullptr;
    EXPECT_EQ(Get<DllGetClassObjectFn>("DllGetClassObject")(CLSID_Tremmox, IID_IClassFactory,
                                                             &factory),
              S_OK);
    return static_cast<IClassFactory*>(factory);
  }
  void* handle = nullptr;
};

// Builds a folder name unique to the process by adding the pid, and removes whatever an earlier
// run left under that name before creating it empty.
fs::path TempDir(const char* tag) {
  const fs::path dir = fs::temp_directory_path() /
                       (std::string("tremmox-libtest-") + tag + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A folder that a death test's child process, which runs the test again
// from its start, finds too: the parent passes it on in the environment.
fs::path SharedTempDir(const char* tag) {
  // Only the first call in the parent creates the folder; setenv with overwrite 1 passes it to the
  // child, which must reuse it rather than call TempDir, because TempDir would wipe it.
  const std::string variable = std::string("TREMMOX_LIBTEST_DIR_") + tag;
  if (const char* inherited = std::getenv(variable.c_str())) return inherited;
  const fs::path dir = TempDir(tag);
  setenv(variable.c_str(), dir.c_str(), 1);
  return dir;
}

// Yields the message part of each log line; a line of 44 bytes or fewer is kept whole, so a short
// or malformed line still shows in the comparison.
std::vector<std::string> ReadMessages(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> messages;
  for (std::string line; std::getline(in, line);) {
    // "date time  pid  tid message": 23 + 2 + 8 + 2 + 8 + 1 = 44 bytes of prefix.
    messages.push_back(line.size() > 44 ? line.substr(44) : line);
  }
  return messages;
}

TEST(TmApiLibrary, ExportsExactlyTheFourEntries) {
  // Lists only symbols the file itself defines; each output line is address, type letter and name,
  // and only the names are kept, so one extra exported symbol fails the comparison.
  const std::string command = "nm -D --defined-only '" + LibraryPath().string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  // pclose returns the command's exit status, so a missing tool or unreadable file fails here
  // instead of yielding an empty set.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                          "DllRegisterServer", "DllUnregisterServer"}));
}

TEST(TmApiLibrary, CarriesItsVersionInTheFileName) {
  // Both the soname link and the fully versioned file must sit beside the library.
  EXPECT_TRUE(fs::exists(LibraryPath().parent_path() / "libtmApi.so.0"));
  EXPECT_TRUE(fs::exists(LibraryPath().parent_path() / "libtmApi.so.0.0.23.0"));
}

TEST(TmApiLibrary, GetClassObjectTestsTheInterfaceBeforeTheClass) {
  Library lib;
  auto get = lib.Get<DllGetClassObjectFn>("DllGetClassObject");
  // Starts non-null so the test can see that the failing calls left it alone.
  void* out = reinterpret_cast<void*>(1);
  // An unsupported interface is refused with E_NOINTERFACE even when the class id is also wrong;
  // only with an interface the entry supports does the class check fail with
  // CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(get(CLSID_Tremmox, IID_ITremmox, &out), E_NOINTERFACE);
  EXPECT_EQ(get(IID_ITremmox, IID_ITremmox, &out), E_NOINTERFACE);
  EXPECT_EQ(get(IID_ITremmox, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, reinterpret_cast<void*>(1)) << "untouched on failure";
  // IID_IUnknown is accepted as well; the object returned holds one reference, released at once.
  ASSERT_EQ(get(CLSID_Tremmox, IID_IUnknown, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
}

TEST(TmApiLibrary, UnloadIsAllowedOnlyWithoutObjectsAndLocks) {
  Library lib;
  auto canUnload = lib.Get<DllCanUnloadNowFn>("DllCanUnloadNow");
  IClassFactory* factory = lib.Factory();
  EXPECT_EQ(canUnload(), S_OK) << "a held factory does not keep the library";
  // A server lock keeps the library even with no live object, until the lock count is back to
  // zero.
  factory->LockServer(1);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(0);
  EXPECT_EQ(canUnload(), S_OK);
  void* object = nullptr;
  // A live object also blocks unloading, until its last Release.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITremmox, &object), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  static_cast<ITremmox*>(object)->Release();
  EXPECT_EQ(canUnload(), S_OK);
  factory->Release();
}

TEST(TmApiLibrary, RegistersItsOwnPathAndUnregistersCleanly) {
  const fs::path dir = TempDir("register");
  // The registration entries take their store folder from this variable, so each setenv below
  // redirects the next call.
  setenv("TREMMOX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  {
    Library lib;
    EXPECT_EQ(lib.Get<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    RegistryStore store(dir / "registry");
    const auto path = store.GetValue(
        Hive::kClassesRoot, "CLSID\\{22420DBA-2927-4D71-B6B8-028982A62B72}\\InprocServer32", "");
    ASSERT_TRUE(path.has_value());
    // The registered path must be the absolute, normalized path of the loaded file, so a relative
    // build directory still registers a usable path.
    EXPECT_EQ(fs::path(*path), fs::absolute(LibraryPath()).lexically_normal());
    EXPECT_EQ(lib.Get<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
    // The CLSID key itself remains but has no subkeys left, and the version-independent program id
    // key is gone as well.
    EXPECT_TRUE(store.ListSubkeys(Hive::kClassesRoot, "CLSID").empty());
    EXPECT_FALSE(store.KeyExists(Hive::kClassesRoot, "Tremmox.Api"));

    // Nothing left to delete: still S_OK.
    EXPECT_EQ(lib.Get<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);

    // A store that cannot be written: the class is not registered, and the
    // entry says so.
    std::ofstream(dir / "file") << "x";
    // A directory under a regular file can never be created, so the store cannot be written
    // whatever the user's rights.
    setenv("TREMMOX_REGISTRY_DIR", (dir / "file" / "registry").c_str(), 1);
    EXPECT_EQ(lib.Get<DllRegisterServerFn>("DllRegisterServer")(), kSelfRegErrorClass);

    // A damaged store: neither entry can do its work.
    fs::create_directories(dir / "damaged");
    // A hive file that does not start with a section makes the store unreadable for both entries.
    std::ofstream(dir / "damaged" / "HKEY_CLASSES_ROOT.reg") << "not a hive\n";
    setenv("TREMMOX_REGISTRY_DIR", (dir / "damaged").c_str(), 1);
    EXPECT_EQ(lib.Get<DllRegisterServerFn>("DllRegisterServer")(), kSelfRegErrorClass);
    EXPECT_EQ(lib.Get<DllUnregisterServerFn>("DllUnregisterServer")(), kSelfRegErrorClass);
  }
  // Cleared after the handle is closed so later tests in the process do not inherit the damaged
  // store.
  unsetenv("TREMMOX_REGISTRY_DIR");
  fs::remove_all(dir);
}

// Switches the log on to `log` through a fresh store.
void EnableLog(const fs::path& dir, const fs::path& log) {
  RegistryStore store(dir / "registry");
  // Writes the log path as the DebugInfo value in the machine hive, then points the library at the
  // same store folder so it finds that value.
  store.SetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", "DebugInfo", log.string());
  setenv("TREMMOX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
}

// The log is set up once per process, so these run in processes of their own.
class TmApiLogTest : public ::testing::Test {
 protected:
  // Threadsafe death tests rerun the test binary from its start in the child, so each EXPECT_EXIT
  // below gets a process in which the log has not been set up yet.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs an object's life with the log on, then exits.
void LiveOneObject(const fs::path& dir, const fs::path& log) {
  EnableLog(dir, log);
  Library lib;
  IClassFactory* factory = lib.Factory();
  void* object = nullptr;
  factory->CreateInstance(nullptr, IID_ITremmox, &object);
  auto* tm = static_cast<ITremmox*>(object);
  int32_t version = 0;
  tm->TmGetApiVersion(&version);
  // The null call is still logged, unlike TmGetStatus(nullptr) below, which is why the version
  // call appears twice in the expected log.
  tm->TmGetApiVersion(nullptr);
  tm->TmGetStatus(nullptr);  // refused before anything is logged
  uint32_t effect = 0, vib = 0, zones = 0, count = 0;
  tm->tmCreateEffect(&effect);
  const uint32_t times[] = {0, 10};
  const uint8_t amps[] = {1, 2};
  tm->tmSetVibration(effect, 0x200, times, amps, 2, &vib);
  tm->tmGetVibrationInfo(vib, &zones, &count);
  tm->Release();
  factory->Release();
  // std::exit runs no destructors of locals, so the Library handle stays open; the log is already
  // complete because the object and the factory were released above.
  std::exit(0);
}

TEST_F(TmApiLogTest, AnObjectsLifeIsLoggedInOrder) {
  const fs::path dir = SharedTempDir("log");
  const fs::path log = dir / "tm.log";
  EXPECT_EXIT(LiveOneObject(dir, log), ::testing::ExitedWithCode(0), "");
  // tmClose is logged at the last Release, just before the destructor's line, and the two Ex names
  // show tmSetVibration and tmGetVibrationInfo each passing through their Ex form.
  const std::vector<std::string> expected = {
      "Constructed ok.",    "TmGetApiVersion",      "TmGetApiVersion",
      "tmCreateEffect",     "tmSetVibration",       "tmSetVibrationEx",
      "tmGetVibrationInfo", "tmGetVibrationInfoEx", "tmClose",
      "Destructed ok."};
  EXPECT_EQ(ReadMessages(log), expected);
  fs::remove_all(dir);
}

// Asks the factory for an interface the object lacks; exits 0 when refused.
void AskForTheWrongInterface(const fs::path& dir, const fs::path& log) {
  EnableLog(dir, log);
  Library lib;
  IClassFactory* factory = lib.Factory();
  // Non-null at the start so the check can prove the factory cleared the pointer on refusal.
  void* object = reinterpret_cast<void*>(1);
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IClassFactory, &object);
  factory->Release();
  // The outcome reaches the parent only through the exit code: 1 if the answer was not
  // E_NOINTERFACE, the pointer was left set, or the refused object still kept the library from
  // unloading.
  const bool ok = hr == E_NOINTERFACE && object == nullptr &&
                  lib.Get<DllCanUnloadNowFn>("DllCanUnloadNow")() == S_OK;
  std::exit(ok ? 0 : 1);
}

TEST_F(TmApiLogTest, AnObjectRefusedByTheFactoryIsClosedAndDestroyed) {
  const fs::path dir = SharedTempDir("refused");
  const fs::path log = dir / "tm.log";
  EXPECT_EXIT(AskForTheWrongInterface(dir, log), ::testing::ExitedWithCode(0), "");
  // A refused object is still constructed, closed and destroyed, with nothing logged in between.
  EXPECT_EQ(ReadMessages(log),
            (std::vector<std::string>{"Constructed ok.", "tmClose", "Destructed ok."}));
  fs::remove_all(dir);
}

// Without HID services every search finds nothing: tmOpen still succeeds
// with status 2 and leaves the timer running for a seat that comes later.
void OpenWithoutHidServices(const fs::path& dir, const fs::path& log) {
  EnableLog(dir, log);
  // Points the HID module at a file that does not exist, so every device search finds nothing.
  setenv("TREMMOX_HID_MODULE", (dir / "no-such-module.so").c_str(), 1);
  Library lib;
  IClassFactory* factory = lib.Factory();
  void* object = nullptr;
  factory->CreateInstance(nullptr, IID_ITremmox, &object);
  auto* tm = static_cast<ITremmox*>(object);
  int32_t opened = -1, status = -1;
  // Holds text so the test can see that the refused serial call wrote nothing.
  char serial[41] = "untouched";
  const bool ok = tm->tmOpen(&opened) == S_OK && opened == 2 &&
                  tm->TmGetStatus(&status) == S_OK && status == 2 &&
                  tm->TmGetSerialNumber(serial, sizeof serial) == E_FAIL &&
                  std::string(serial) == "untouched";
  tm->Release();
  factory->Release();
  std::exit(ok ? 0 : 1);
}

TEST_F(TmApiLogTest, WithoutHidServicesTheSeatIsReportedAbsent) {
  const fs::path dir = SharedTempDir("nohid");
  const fs::path log = dir / "tm.log";
  EXPECT_EXIT(OpenWithoutHidServices(dir, log), ::testing::ExitedWithCode(0), "");
  // TmGetStatus logs the absent seat as NOT connected, and the refused TmGetSerialNumber is logged
  // all the same.
  EXPECT_EQ(ReadMessages(log),
            (std::vector<std::string>{"Constructed ok.", "tmOpen", "TmGetStatus - NOT connected",
                                      "TmGetSerialNumber", "tmClose", "Destructed ok."}));
  fs::remove_all(dir);
}

}  // namespace
