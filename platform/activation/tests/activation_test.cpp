/*
 * Tests CoCreateInstance end to end against a registry store in a temporary folder and the fake
 * in-process server library. The fixture points TREMMOX_REGISTRY_DIR at that store for each test
 * and writes a class's InprocServer32 path, and the tests then activate it. They read the server's
 * exported counts of live objects and live factories through a dlopen probe that never loads
 * anything itself. The library cache keeps a loaded library for the whole process. Tests that must
 * see a first load, or see no load at all, therefore use a private copy of the server under a
 * fresh name.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/activation/guid_string.h"
#include "platform/activation/tests/fake_server.h"
#include "platform/activation/tests/scoped_environment.h"
#include "platform/registry/registry_store.h"
#include "tremmox/activation.h"
#include "tremmox/itremmox.h"

namespace tremmox::platform {
namespace {

namespace fs = std::filesystem;
using fake_server::IFakeCounter;
using tremmox::testing::ScopedEnv;
using tremmox::testing::ScopedTempDir;

// A non-null marker: each test checks that CoCreateInstance overwrites it, with nullptr on every
// failure.
void* const kSentinel = reinterpret_cast<void*>(0x1234);

// One of the fake server's counters, read from the copy loaded from `path`;
// -1 when that library is not loaded in this process.
int32_t ServerCount(const std::string& path, const char* name) {
  // RTLD_NOLOAD returns a handle only for a library that is already loaded, so asking for a count
  // never loads the server. The extra reference this takes is dropped again by the dlclose below.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto count = reinterpret_cast<FakeServerCountFn>(dlsym(handle, name));
  // -2 tells a loaded library without that export apart from -1, which means the library is not
  // loaded.
  const int32_t value = count != nullptr ? count() : -2;
  dlclose(handle);
  return value;
}

// The same RTLD_NOLOAD probe as ServerCount, without reading anything.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

class Activation : public ::testing::Test {
 protected:
  // Member order matters here: dir_ is made before store_, which lives inside it. registryEnv_
  // then points TREMMOX_REGISTRY_DIR at the store's root for the whole test, and it is restored
  // before the folder is removed.
  Activation() : store_(dir_.path() / "registry"), registryEnv_("TREMMOX_REGISTRY_DIR", store_.root().string()) {
    fs::create_directories(store_.root());
  }

  // Writes the default value of the same key that InprocServer32 lookup reads. An ASSERT inside
  // this void helper ends only the helper on failure, not the calling test.
  void Register(const GUID& clsid, const std::string& path) {
    ASSERT_EQ(store_.SetValue(Hive::kClassesRoot, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32",
                              "", path),
              RegistryError::kOk);
  }

  // A private copy of the fake server, so that this test loads it afresh.
  std::string CopyOfServer(const std::string& name) {
    const fs::path copy = dir_.path() / name;
    // copy_file fails if the target exists, so each test uses a name of its own inside its fresh
    // temporary folder.
    fs::copy_file(FAKE_SERVER_PATH, copy);
    return copy.string();
  }

  ScopedTempDir dir_;
  RegistryStore store_;
  ScopedEnv registryEnv_;
};

TEST_F(Activation, CreatesTheObjectAndReleasesTheFactory) {
  Register(fake_server::kWorkingClass, FAKE_SERVER_PATH);
  // Both the plain in-process context and a mask with further bits set besides it must succeed.
  for (DWORD context : {CLSCTX_INPROC_SERVER, DWORD{0x17}}) {
    SCOPED_TRACE(context);
    void* object = kSentinel;
    ASSERT_EQ(CoCreateInstance(fake_server::kWorkingClass, nullptr, context,
                               fake_server::kCounterInterface, &object),
              S_OK)
        << TmGetActivationError();
    EXPECT_STREQ(TmGetActivationError(), "");
    auto* counter = static_cast<IFakeCounter*>(object);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Increment(), 1);
    // The factory has already been released when CoCreateInstance returns: no live factory, and
    // one live object held only through `counter`.
    EXPECT_EQ(ServerCount(FAKE_SERVER_PATH, "FakeServerLiveFactories"), 0);
    EXPECT_EQ(ServerCount(FAKE_SERVER_PATH, "FakeServerLiveObjects"), 1);
    // A result of 0 shows the object was handed out with exactly one reference.
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(ServerCount(FAKE_SERVER_PATH, "FakeServerLiveObjects"), 0);
  }
  // No object is left, yet the library stays loaded.
  EXPECT_TRUE(IsLoaded(FAKE_SERVER_PATH));
}

// One row per failure path: how to prepare the store, what to activate, and the HRESULT and reason
// text expected.
struct FailureCase {
  const char* name;
  // Prepares the store; gets the temporary directory.
  std::function<void(const fs::path&)> setup;
  GUID clsid;
  IID iid;
  HRESULT expected;
  const char* errorFragment;  // part of TmGetActivationError's text
};

TEST_F(Activation, EachFailureGivesItsCodeANullObjectAndAReason) {
  // The class key alone, without InprocServer32, for the row that registers the class but no
  // server.
  const std::string workingKey = "CLSID\\" + GuidToString(fake_server::kWorkingClass);
  const FailureCase kCases[] = {
      {"class not registered", [](const fs::path&) {}, fake_server::kWorkingClass,
       fake_server::kCounterInterface, REGDB_E_CLASSNOTREG, "is not registered"},
      {"class key without InprocServer32",
       [&](const fs::path&) {
         // The class is present but has no server key, so the reason names InprocServer32 rather
         // than saying the class is not registered.
         ASSERT_EQ(store_.SetValue(Hive::kClassesRoot, workingKey, "", "Fake"), RegistryError::kOk);
       },
       fake_server::kWorkingClass, fake_server::kCounterInterface, REGDB_E_CLASSNOTREG,
       "InprocServer32"},
      {"empty InprocServer32 path",
       [&](const fs::path&) { Register(fake_server::kWorkingClass, ""); },
       fake_server::kWorkingClass, fake_server::kCounterInterface, REGDB_E_CLASSNOTREG,
       "is not registered"},
      {"library file missing",
       [&](const fs::path& dir) {
         // The file never exists, so the loader's own message reaches the reason text.
         Register(fake_server::kWorkingClass, (dir / "libmissing.so").string());
       },
       fake_server::kWorkingClass, fake_server::kCounterInterface, REGDB_E_CLASSNOTREG,
       "No such file or directory"},
      {"file is not a library",
       [&](const fs::path& dir) {
         // A plain text file under a library name: dlopen rejects it, and the reason starts with
         // "cannot load".
         std::ofstream(dir / "libtext.so") << "not a shared object\n";
         Register(fake_server::kWorkingClass, (dir / "libtext.so").string());
       },
       fake_server::kWorkingClass, fake_server::kCounterInterface, REGDB_E_CLASSNOTREG,
       "cannot load"},
      {"library without DllGetClassObject",
       [&](const fs::path&) { Register(fake_server::kWorkingClass, NO_ENTRIES_PATH); },
       fake_server::kWorkingClass, fake_server::kCounterInterface, REGDB_E_CLASSNOTREG,
       "has no entry DllGetClassObject"},
      {"server does not serve the class",
       [&](const fs::path&) { Register(fake_server::kUnservedClass, FAKE_SERVER_PATH); },
       fake_server::kUnservedClass, fake_server::kCounterInterface, CLASS_E_CLASSNOTAVAILABLE,
       "0x80040111"},
      {"factory fails to create",
       [&](const fs::path&) { Register(fake_server::kFailingClass, FAKE_SERVER_PATH); },
       fake_server::kFailingClass, fake_server::kCounterInterface, fake_server::kCreateFailure,
       "0x8004AA01"},
      {"object lacks the interface",
       [&](const fs::path&) { Register(fake_server::kWorkingClass, FAKE_SERVER_PATH); },
       fake_server::kWorkingClass, IID_ITremmox, E_NOINTERFACE, "0x80004002"},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing CLSID before each row keeps one row's registration from leaking into the next. The
    // first row finds no CLSID key, hence kNotFound.
    const RegistryError cleared = store_.DeleteTree(Hive::kClassesRoot, "CLSID");
    ASSERT_TRUE(cleared == RegistryError::kOk || cleared == RegistryError::kNotFound);
    c.setup(dir_.path());
    void* object = kSentinel;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
    // The unserved, failing and no-interface rows expect the failing HRESULT written in hex inside
    // the reason.
    EXPECT_NE(std::string(TmGetActivationError()).find(c.errorFragment), std::string::npos)
        << TmGetActivationError();
    // Runs only once the shared server is loaded by some row or test, and checks that no failure
    // path leaked a factory or an object.
    if (IsLoaded(FAKE_SERVER_PATH)) {
      EXPECT_EQ(ServerCount(FAKE_SERVER_PATH, "FakeServerLiveFactories"), 0);
      EXPECT_EQ(ServerCount(FAKE_SERVER_PATH, "FakeServerLiveObjects"), 0);
    }
  }
}

// The object passed as the aggregation outer. Activation must refuse it before loading anything,
// so its methods return fixed values and never hand out an interface.
struct Outer final : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// A private copy of the server is used here, so the IsLoaded check at the end shows that none of
// the three refusals loaded the server.
TEST_F(Activation, RefusesAggregationNullPointerAndOtherContextsBeforeLoading) {
  const std::string server = CopyOfServer("libfake_refusals.so");
  Register(fake_server::kWorkingClass, server);
  Outer outer;
  void* object = kSentinel;
  EXPECT_EQ(CoCreateInstance(fake_server::kWorkingClass, &outer, CLSCTX_INPROC_SERVER,
                             IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(std::string(TmGetActivationError()).find("aggregation"), std::string::npos);

  object = kSentinel;
  // A context without the in-process bit finds no usable server, so it gets REGDB_E_CLASSNOTREG
  // and a null object.
  EXPECT_EQ(CoCreateInstance(fake_server::kWorkingClass, nullptr, 0x4 /* local server */,
                             IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  // A null out-pointer is refused with E_POINTER before any other work is done.
  EXPECT_EQ(CoCreateInstance(fake_server::kWorkingClass, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IUnknown, nullptr),
            E_POINTER);
  // None of these reached the server.
  EXPECT_FALSE(IsLoaded(server));
}

// A failed load is not cached, so the same registered path succeeds once the file appears.
TEST_F(Activation, ALibraryThatFailedToLoadIsTriedAgain) {
  const fs::path later = dir_.path() / "libinstalled_later.so";
  Register(fake_server::kWorkingClass, later.string());
  void* object = kSentinel;
  ASSERT_EQ(CoCreateInstance(fake_server::kWorkingClass, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  fs::copy_file(FAKE_SERVER_PATH, later);
  ASSERT_EQ(CoCreateInstance(fake_server::kWorkingClass, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IUnknown, &object),
            S_OK)
      << TmGetActivationError();
  // Released so that the copy's live-object count returns to 0. The library itself stays loaded.
  static_cast<IUnknown*>(object)->Release();
}

// Even-numbered threads activate the registered class and keep every object. Odd-numbered threads
// activate kUnservedClass, which this test never registers. Each of those calls must give
// REGDB_E_CLASSNOTREG and a reason naming that class's GUID, while the even threads must see an
// empty reason. This shows that reasons are kept per thread.
TEST_F(Activation, ConcurrentActivationsFromManyThreads) {
  // A fresh copy, so that the threads race on its first load too.
  const std::string server = CopyOfServer("libfake_concurrent.so");
  Register(fake_server::kWorkingClass, server);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20;
  std::vector<std::vector<IFakeCounter*>> objects(kThreads);
  std::vector<int> failures(kThreads, 0);
  // The latch releases all 8 threads at once, so they race on the copy's first load.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only objects[t] and failures[t], so the shared vectors need no lock.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) {
        if (t % 2 == 0) {
          void* object = nullptr;
          if (CoCreateInstance(fake_server::kWorkingClass, nullptr, CLSCTX_INPROC_SERVER,
                               fake_server::kCounterInterface, &object) == S_OK &&
              object != nullptr && std::string(TmGetActivationError()).empty()) {
            objects[t].push_back(static_cast<IFakeCounter*>(object));
          } else {
            ++failures[t];
          }
        } else {
          // Interleaved failures keep their reasons per thread.
          void* object = kSentinel;
          if (CoCreateInstance(fake_server::kUnservedClass, nullptr, CLSCTX_INPROC_SERVER,
                               fake_server::kCounterInterface, &object) != REGDB_E_CLASSNOTREG ||
              object != nullptr ||
              std::string(TmGetActivationError()).find(GuidToString(fake_server::kUnservedClass)) ==
                  std::string::npos) {
            ++failures[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<IFakeCounter*> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    distinct.insert(objects[t].begin(), objects[t].end());
  }
  // 4 even threads × 20 activations = 80 distinct pointers. Any object handed out twice would
  // collapse in the set and lower the count.
  EXPECT_EQ(distinct.size(), size_t{kThreads / 2 * kPerThread});
  EXPECT_EQ(ServerCount(server, "FakeServerLiveObjects"), kThreads / 2 * kPerThread);
  EXPECT_EQ(ServerCount(server, "FakeServerLiveFactories"), 0);
  for (IFakeCounter* counter : distinct) {
    // Each object has its own counter starting at 0, so a first Increment of 1 also shows that no
    // two threads share an object.
    EXPECT_EQ(counter->Increment(), 1);
    counter->Release();
  }
  // Every kept object has been released once, which takes the live-object count back to 0.
  EXPECT_EQ(ServerCount(server, "FakeServerLiveObjects"), 0);
}

}  // namespace
}  // namespace tremmox::platform
