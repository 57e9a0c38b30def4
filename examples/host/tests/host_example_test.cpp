/*
 * Runs the built host example and tmregsvr as child processes, with the registry, seat socket and
 * XDG directories all inside one temporary directory. The first test registers the component
 * library through tmregsvr into that registry and checks the class's InprocServer32 entry. It then
 * runs the host and expects its output fragments in a fixed order. The second test runs the host
 * against an empty registry and expects a failure that names the class-not-registered code and
 * points to tmregsvr.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/activation/guid_string.h"
#include "platform/activation/tests/scoped_environment.h"
#include "platform/registry/registry_store.h"
#include "tools/tmregsvr/tests/child_process.h"
#include "tremmox/itremmox.h"

namespace tremmox {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryStore;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::RunProgram;
using testing::ScopedTempDir;

class HostExample : public ::testing::Test {
 protected:
  // Google Test builds a new fixture for each test, so each test gets its own empty temporary
  // directory. The unregistered test depends on this.
  HostExample() {
    // Everything the library and the programs could reach stays in here.
    options_.environment["TREMMOX_REGISTRY_DIR"] = (dir_.path() / "registry").string();
    // Nothing here creates this socket, so the host may run without a seat. For that reason, the
    // expected output checks only the "tmOpen: " prefix and not the status.
    options_.environment["TREMMOX_SEATSIM_SOCKET"] = (dir_.path() / "no-seatsim.sock").string();
    options_.environment["XDG_RUNTIME_DIR"] = dir_.path().string();
    options_.environment["XDG_DATA_HOME"] = (dir_.path() / "data").string();
  }

  ProgramRun Run(const std::vector<std::string>& argv) { return RunProgram(argv, options_); }

  ScopedTempDir dir_;
  ProgramOptions options_;
};

TEST_F(HostExample, RegisteredThroughTmregsvrItPlaysARampAndExplainsABadVibration) {
  ASSERT_TRUE(fs::exists(TMAPI_PATH))
      << "the component library is missing at " TMAPI_PATH "; build the target tmApi first";
  const ProgramRun registration =
      Run({TMREGSVR_PATH, "--root", (dir_.path() / "registry").string(), TMAPI_PATH});
  ASSERT_EQ(registration.exitStatus, 0) << registration.err;
  EXPECT_EQ(registration.out, "DllRegisterServer in " TMAPI_PATH " succeeded.\n");
  // An empty value name reads the key's default value, which must be exactly the library path.
  EXPECT_EQ(RegistryStore(dir_.path() / "registry")
                .GetValue(Hive::kClassesRoot,
                          "CLSID\\" + platform::GuidToString(CLSID_Tremmox) + "\\InprocServer32", ""),
            TMAPI_PATH);

  const ProgramRun host = Run({HOST_EXAMPLE_PATH});
  EXPECT_EQ(host.exitStatus, 0) << host.out << host.err;
  // Parts that vary, such as effect and vibration ids and the open status, are left out. "400 ms"
  // is the ramp's last time point.
  const std::vector<std::string> kExpectedInOrder = {
      "API version: 25\n",
      "tmOpen: ",
      "Created effect ",
      "Added vibration ",
      "A bad vibration was refused with code 87: Subsequent time must not be less than previous "
      "(except last INFINITE time)\n",
      "  in Russian: Последующая засечка должна быть равной предыдущей или больше ее\n",
      "Playing effect ",
      " once for 400 ms\n",
      "Done.\n",
  };
  // Each search starts after the previous match, so the fragments must appear in this order
  // without overlapping.
  size_t position = 0;
  for (const std::string& expected : kExpectedInOrder) {
    const size_t found = host.out.find(expected, position);
    ASSERT_NE(found, std::string::npos) << "missing \"" << expected << "\" in:\n" << host.out;
    position = found + expected.size();
  }
}

TEST_F(HostExample, WithoutRegistrationItSaysHowToRegisterAndFails) {
  const ProgramRun host = Run({HOST_EXAMPLE_PATH});
  EXPECT_EQ(host.exitStatus, 1);
  // 0x80040154 is REGDB_E_CLASSNOTREG, the only failure for which the host also prints the
  // tmregsvr hint.
  EXPECT_NE(host.err.find("Cannot create the Tremmox object: 0x80040154"), std::string::npos)
      << host.err;
  EXPECT_NE(host.err.find("is not registered"), std::string::npos) << host.err;
  EXPECT_NE(host.err.find("tmregsvr"), std::string::npos) << host.err;
  // Activation fails before anything is printed to stdout, so standard output must stay empty.
  EXPECT_EQ(host.out, "");
}

}  // namespace
}  // namespace tremmox
