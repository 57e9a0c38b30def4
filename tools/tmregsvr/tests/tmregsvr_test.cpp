/*
 * Tests the tmregsvr program end to end by running its binary through RunProgram against registry
 * stores in a temporary directory and reading the results back with RegistryStore. Each run points
 * TREMMOX_REGISTRY_DIR at a second store, elsewhere_, so the tests can check which store a run
 * wrote to. The cases cover registering twice, unregistering, relative paths, and each failure's
 * exit status and message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/activation/guid_string.h"
#include "platform/activation/tests/fake_server.h"
#include "platform/activation/tests/scoped_environment.h"
#include "platform/registry/registry_store.h"
#include "tools/tmregsvr/tests/child_process.h"

namespace tremmox::tools {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryStore;
using tremmox::testing::ProgramOptions;
using tremmox::testing::ProgramRun;
using tremmox::testing::RunProgram;
using tremmox::testing::ScopedTempDir;

// The key under the classes hive whose unnamed value the tests expect to hold the registered
// server path.
const std::string kServerKey =
    "CLSID\\" + platform::GuidToString(fake_server::kWorkingClass) + "\\InprocServer32";

class Tmregsvr : public ::testing::Test {
 protected:
  Tmregsvr() {
    fs::create_directories(registry_);
    fs::create_directories(elsewhere_);
  }

  // Runs tmregsvr with TREMMOX_REGISTRY_DIR pointing at a second store, so
  // that a run without --root never reaches the user's own store.
  ProgramRun Run(std::vector<std::string> arguments, const std::string& cwd = {}) {
    arguments.insert(arguments.begin(), TMREGSVR_PATH);
    ProgramOptions options;
    options.environment["TREMMOX_REGISTRY_DIR"] = elsewhere_.string();
    options.workingDirectory = cwd;
    return RunProgram(arguments, options);
  }

  // Reads the key's unnamed value, which is an empty optional when nothing is registered under
  // that root.
  std::optional<std::string> RegisteredPath(const fs::path& root) {
    return RegistryStore(root).GetValue(Hive::kClassesRoot, kServerKey, "");
  }

  // dir_ must stay declared before registry_ and elsewhere_, since members are initialized in
  // declaration order and both paths are built from dir_.path().
  ScopedTempDir dir_;
  fs::path registry_ = dir_.path() / "registry";
  fs::path elsewhere_ = dir_.path() / "elsewhere";
};

TEST_F(Tmregsvr, RegistersAndUnregistersInTheStoreThatRootNames) {
  for (int time = 0; time < 2; ++time) {  // registering twice changes nothing
    const ProgramRun run = Run({"--root", registry_.string(), FAKE_SERVER_PATH});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, std::string("DllRegisterServer in ") + FAKE_SERVER_PATH + " succeeded.\n");
    EXPECT_EQ(run.err, "");
    // Both the path and ThreadingModel are checked on each pass, so a second run that rewrote or
    // dropped either would fail.
    EXPECT_EQ(RegisteredPath(registry_), FAKE_SERVER_PATH);
    EXPECT_EQ(RegistryStore(registry_).GetValue(Hive::kClassesRoot, kServerKey, "ThreadingModel"),
              "Both");
  }
  // Nothing reached the environment's store while --root was given.
  EXPECT_FALSE(RegisteredPath(elsewhere_).has_value());

  const ProgramRun run = Run({"-u", "--root", registry_.string(), FAKE_SERVER_PATH});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, std::string("DllUnregisterServer in ") + FAKE_SERVER_PATH + " succeeded.\n");
  // Unregistering removes the whole class key, not just InprocServer32.
  EXPECT_FALSE(RegistryStore(registry_).KeyExists(
      Hive::kClassesRoot, "CLSID\\" + platform::GuidToString(fake_server::kWorkingClass)));

  // Without --root the environment's store is used.
  ASSERT_EQ(Run({FAKE_SERVER_PATH}).exitStatus, 0);
  EXPECT_EQ(RegisteredPath(elsewhere_), FAKE_SERVER_PATH);
}

TEST_F(Tmregsvr, RelativePathsAreMadeAbsolute) {
  fs::create_directories(dir_.path() / "lib");
  const fs::path copy = dir_.path() / "lib" / "libfakecopy.so";
  // A copy in dir_/lib lets both cases reach the same file by relative names from different
  // working directories.
  fs::copy_file(FAKE_SERVER_PATH, copy);
  struct Case {
    std::string library;
    std::string root;
    std::string cwd;
  };
  // A bare file name would be searched on the library path by the loader.
  const Case kCases[] = {
      {"libfakecopy.so", "../registry", (dir_.path() / "lib").string()},
      {"lib/../lib/./libfakecopy.so", "registry", dir_.path().string()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.library);
    // Each case starts from an empty store, so the value read afterward was written by that run.
    fs::remove_all(registry_);
    const ProgramRun run = Run({"--root", c.root, c.library}, c.cwd);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Both the printed and the registered path must be the absolute path of the copy, not the name
    // as given.
    EXPECT_EQ(run.out, "DllRegisterServer in " + copy.string() + " succeeded.\n");
    EXPECT_EQ(RegisteredPath(registry_), copy.string());
  }
}

TEST_F(Tmregsvr, FailuresExitWithTheirStatusAndSayWhy) {
  const fs::path missing = dir_.path() / "libmissing.so";
  const fs::path text = dir_.path() / "libtext.so";
  std::ofstream(text) << "not a library\n";
  const fs::path blocked = dir_.path() / "plain-file";
  // With a regular file at blocked, blocked/registry cannot be created as a directory, so the
  // server's register and unregister entries fail.
  std::ofstream(blocked) << "a file where the store's directory should be\n";
  // A store whose classes hive does not parse: the component's entries fail
  // and tmregsvr passes on the store's own words.
  const fs::path damaged = dir_.path() / "damaged";
  fs::create_directories(damaged);
  std::ofstream(damaged / "HKEY_CLASSES_ROOT.reg") << "no header, no sections\n";
  // The store's message is expected to name the hive file followed by ":1:".
  const std::string damagedHive = (damaged / "HKEY_CLASSES_ROOT.reg").string() + ":1:";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::vector<std::string> errorFragments;
  };
  // Exit status 1 is expected for failures after the arguments were read, and 2 for bad or missing
  // arguments.
  const Case kCases[] = {
      {"missing file", {missing.string()}, 1,
       {"tmregsvr: cannot read " + missing.string() + ": No such file or directory"}},
      {"not a library", {text.string()}, 1, {"tmregsvr: cannot load " + text.string() + ": "}},
      {"no register entry", {NO_ENTRIES_PATH}, 1,
       {std::string("tmregsvr: ") + NO_ENTRIES_PATH + " has no entry DllRegisterServer"}},
      {"no unregister entry", {"-u", NO_ENTRIES_PATH}, 1, {"has no entry DllUnregisterServer"}},
      {"register fails", {"--root", (blocked / "registry").string(), FAKE_SERVER_PATH}, 1,
       {std::string("tmregsvr: DllRegisterServer in ") + FAKE_SERVER_PATH +
        " failed with 0x80070005."}},
      {"unregister fails", {"-u", "--root", (blocked / "registry").string(), FAKE_SERVER_PATH}, 1,
       {"DllUnregisterServer in", "failed with 0x80070005."}},
      {"damaged store", {"--root", damaged.string(), TMAPI_PATH}, 1,
       {"DllRegisterServer in", "failed with 0x80040201 (SELFREG_E_CLASS): " + damagedHive}},
      {"damaged store, unregister", {"-u", "--root", damaged.string(), TMAPI_PATH}, 1,
       {"DllUnregisterServer in", "failed with 0x80040201 (SELFREG_E_CLASS): " + damagedHive}},
      {"no library named", {}, 2, {"LIBRARY"}},
      {"unknown option", {"--frobnicate", FAKE_SERVER_PATH}, 2, {"frobnicate"}},
      {"empty root", {"--root", "", FAKE_SERVER_PATH}, 2, {"empty"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
    // No failing case may print a success line.
    EXPECT_EQ(run.out.find("succeeded"), std::string::npos);
    for (const std::string& fragment : c.errorFragments) {
      EXPECT_NE(run.err.find(fragment), std::string::npos) << run.err;
    }
  }
  // None of the cases, including those without --root, may write to the environment's store.
  EXPECT_FALSE(RegisteredPath(elsewhere_).has_value());

  const ProgramRun version = Run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  // rfind with position 0 checks that the output starts with "tmregsvr ".
  EXPECT_EQ(version.out.rfind("tmregsvr ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace tremmox::tools
