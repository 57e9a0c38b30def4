// Runs the built tmreg program ($TREMMOX_BUILD_DIR/bin/tmreg) on a temporary
// store and checks its output, its files and its exit codes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_store.h"
#include "platform/system/system_info.h"

// The test's own environment, copied into the child with the store variables replaced.
extern char** environ;

namespace tremmox::tmreg {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using platform::Hive;
using platform::RegistryError;
using platform::RegistryStore;
using platform::testing::ReadFile;
using platform::testing::TempDir;
using platform::testing::WriteFile;

// exitCode stays -1 when the child did not exit normally.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Falls back to the current directory when TREMMOX_BUILD_DIR is unset.
std::string TmregPath() {
  const char* build = std::getenv("TREMMOX_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/bin/tmreg";
}

class TmregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails every test at once with a hint when the binary has not been built.
    ASSERT_EQ(access(TmregPath().c_str(), X_OK), 0)
        << TmregPath() << " is missing: set TREMMOX_BUILD_DIR to the build directory";
  }

  // Runs tmreg with `args`, `input` on its standard input, and
  // TREMMOX_REGISTRY_DIR set to `envRoot` (unset when empty). HOME points
  // into the temporary directory so that the real store is never reached.
  Result RunWith(const std::vector<std::string>& args, const std::string& input,
                 const std::string& envRoot) {
    // The standard streams go through files in the temporary directory; an empty input gives end
    // of file at once, which Confirm takes as a refusal.
    const auto in = dir_.path() / "stdin";
    const auto out = dir_.path() / "stdout";
    const auto err = dir_.path() / "stderr";
    WriteFile(in, input);
    std::vector<std::string> env;
    // The store variables and HOME are dropped so that only the values set below decide where the
    // store lies; XDG_DATA_HOME is dropped as well, so the default store is found under HOME.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TREMMOX_REGISTRY_DIR=", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
          entry.rfind("XDG_DATA_HOME=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + (dir_.path() / "home").string());
    if (!envRoot.empty()) env.push_back("TREMMOX_REGISTRY_DIR=" + envRoot);

    // The child points fds 0, 1 and 2 at the files and then replaces itself with tmreg; if execve
    // returns, the child exits with 127.
    const pid_t pid = fork();
    if (pid == 0) {
      const int inFd = open(in.c_str(), O_RDONLY);
      const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(inFd, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      // argv[0] is the bare program name, followed by the test's arguments.
      std::vector<char*> argv{const_cast<char*>("tmreg")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      // Pointers into env's strings, which stay alive in the child until execve copies them.
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(TmregPath().c_str(), argv.data(), envp.data());
      _exit(127);
    }
    Result result;
    int status = 0;
    // The exit code is recorded only for a normal exit; a signal leaves it at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  // Runs on the test's store, named with --root.
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    // --root goes in front of the command; the environment test shows it also works after the
    // command.
    args.insert(args.begin(), {"--root", root().string()});
    return RunWith(args, input, "");
  }

  // The store directory sits inside the temporary directory; Store() opens the same directory
  // through the library, so tests can set up or check what tmreg sees.
  std::filesystem::path root() const { return dir_.path() / "store"; }
  RegistryStore Store() const { return RegistryStore(root()); }

  TempDir dir_;
};

// The key shared by most of the tests.
constexpr const char* kTmApi = "HKLM\\Software\\Korvane\\tmApi";

TEST_F(TmregTest, AddThenQueryShowsKeyTimeValuesAndSubkeys) {
  EXPECT_EQ(Run({"add", kTmApi, "-v", "DebugInfo", "-d", "/tmp/tm log.txt"}).exitCode, 0);
  EXPECT_EQ(Run({"add", kTmApi, "--ve", "-d", "def"}).exitCode, 0);
  // The subkeys are added with a different spelling of the parent path and still land under the
  // same key, so the query lists both.
  EXPECT_EQ(Run({"add", "HKLM\\Software\\Korvane\\tmApi\\Sub"}).exitCode, 0);
  EXPECT_EQ(Run({"add", "hklm\\software\\korvane\\TMAPI\\Two"}).exitCode, 0);
  // Fixing the time makes the whole query output predictable, down to the time line.
  const Result touched = Run({"touch", kTmApi, "--time", "2024-01-17T21:20:00Z"});
  EXPECT_EQ(touched.exitCode, 0) << touched.err;

  // Looked up with another case, the key prints in its stored spelling, "Software".
  const Result r = Run({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\tmApi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "HKEY_LOCAL_MACHINE\\Software\\Korvane\\tmApi\n"
            "    Last write time: 2024-01-17T21:20:00.0000000Z (133500000000000000)\n"
            "    (Default)    REG_SZ    def\n"
            "    DebugInfo    REG_SZ    /tmp/tm log.txt\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Korvane\\tmApi\\Sub\n"
            "HKEY_LOCAL_MACHINE\\Software\\Korvane\\tmApi\\Two\n");
  EXPECT_EQ(r.err, "");

  // What tmreg wrote is what the library reads.
  EXPECT_EQ(Store().GetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", "DebugInfo"),
            "/tmp/tm log.txt");
  EXPECT_EQ(Store().GetLastWriteTime(Hive::kLocalMachine, "Software\\Korvane\\tmApi"),
            133500000000000000ull);
}

TEST_F(TmregTest, QueryOneValueAndRecursively) {
  // Set up through the library, so the test checks only how tmreg reads the store.
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "CLSID\\{X}", "", "API"), RegistryError::kOk);
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "CLSID\\{X}\\InprocServer32", "", "/lib/x.so"),
            RegistryError::kOk);
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "CLSID\\{X}\\InprocServer32", "ThreadingModel",
                             "Both\tand\nmore"),
            RegistryError::kOk);

  // The lowercase "{x}" and "threadingmodel" still find the stored key and value.
  Result r = Run({"query", "HKCR\\CLSID\\{x}\\InprocServer32", "-v", "threadingmodel"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32\n    Last write time: "));
  // The stored tab and newline appear as \t and \n, keeping the value on one line.
  EXPECT_THAT(r.out, HasSubstr("\n    ThreadingModel    REG_SZ    Both\\tand\\nmore\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("/lib/x.so")));

  r = Run({"query", "HKCR\\CLSID\\{X}\\InprocServer32", "--ve"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("    (Default)    REG_SZ    /lib/x.so\n"));

  // With -s the named key comes first, and each parent appears before its child.
  r = Run({"query", "HKCR\\CLSID", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto first = r.out.find("HKEY_CLASSES_ROOT\\CLSID\n");
  const auto second = r.out.find("\nHKEY_CLASSES_ROOT\\CLSID\\{X}\n");
  const auto third = r.out.find("\nHKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32\n");
  EXPECT_EQ(first, 0u);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_LT(second, third);
  EXPECT_THAT(r.out, HasSubstr("    (Default)    REG_SZ    API\n"));

  // A recursive search from the hive root reports the one key that holds the value.
  r = Run({"query", "HKCR", "-s", "-v", "ThreadingModel"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, StartsWith("HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32\n"));

  r = Run({"query", "HKCR"});
  EXPECT_EQ(r.exitCode, 0);
  // The hive root prints only its name, a blank line and its direct subkey.
  EXPECT_EQ(r.out, "HKEY_CLASSES_ROOT\n\nHKEY_CLASSES_ROOT\\CLSID\n");
}

TEST_F(TmregTest, MissingKeysAndValuesExitWithOne) {
  // Gives Software one value so that the key exists and only the named missing parts fail.
  ASSERT_EQ(Store().SetValue(Hive::kLocalMachine, "Software", "a", "1"), RegistryError::kOk);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"query", "HKLM\\Software\\Nope"}, "the key HKEY_LOCAL_MACHINE\\Software\\Nope does not exist"},
      {{"query", "HKLM\\Software", "-v", "b"}, "has no value \"b\""},
      {{"query", "HKLM\\Software", "--ve"}, "has no default value"},
      {{"query", "HKLM", "-s", "-v", "zzz"}, "no key in HKEY_LOCAL_MACHINE or below"},
      {{"delete", "HKLM\\Software\\Nope", "-f"}, "HKEY_LOCAL_MACHINE\\Software\\Nope does not exist"},
      {{"delete", "HKLM\\Software", "-v", "b", "-f"}, "has no value \"b\""},
      {{"export", "HKCR\\Nope", "-"}, "HKEY_CLASSES_ROOT\\Nope does not exist"},
      {{"touch", "HKLM\\Nope", "--time", "now"}, "HKEY_LOCAL_MACHINE\\Nope does not exist"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, StartsWith("tmreg: ERROR: "));
    // Every missing-key or missing-value message tells the user what to run next.
    EXPECT_THAT(r.err, HasSubstr("tmreg query"));  // says what to do
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(TmregTest, BadArgumentsExitWithTwo) {
  // Each case is a usage error: no command, an unknown command or option, a missing KEY, FILE or
  // --time, an unknown root, both -v and --ve, a bad path, an over-long name or data, a bad time,
  // or a hive where a key is needed.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"query"},
      {"query", "HKCU\\Software"},
      {"query", "Software\\Korvane"},
      {"query", "HKLM\\Software", "-v", "a", "--ve"},
      {"add", "HKLM\\Software", "--bogus"},
      {"add", "HKLM\\A\\\\B"},
      {"add", "HKLM\\A", "-v", std::string(platform::kMaxValueNameLength + 1, 'n')},
      {"add", "HKLM\\A", "-d", std::string(platform::kMaxValueLength + 1, 'd')},
      {"add", "HKLM"},
      {"delete", "HKCR", "-f"},
      {"export", "HKCR"},
      {"touch", "HKLM\\A"},
      {"touch", "HKLM\\A", "--time", "yesterday"},
      {"touch", "HKLM", "--time", "now"},
  };
  // A exists beforehand, so the refused additions had a key they could have written to.
  ASSERT_EQ(Store().CreateKey(Hive::kLocalMachine, "A"), RegistryError::kOk);
  for (const auto& args : cases) {
    const Result r = Run(args);
    std::string joined;
    // Each argument is cut to 40 characters so that the long names do not flood the failure
    // output.
    for (const auto& a : args) joined += a.substr(0, 40) + " ";
    EXPECT_EQ(r.exitCode, 2) << joined << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
  // Nothing of the refused additions was stored, not even cut to fit.
  EXPECT_TRUE(Store().ListValues(Hive::kLocalMachine, "A").empty());
  // No key other than A appeared under HKLM.
  EXPECT_THAT(Store().ListSubkeys(Hive::kLocalMachine, ""), ::testing::ElementsAre("A"));
  EXPECT_THAT(Run({"query", "HKCU\\Software"}).err, HasSubstr("unknown root key \"HKCU\""));
  EXPECT_THAT(Run({"add", "HKLM\\A", "-d", std::string(platform::kMaxValueLength + 1, 'd')}).err,
              HasSubstr("HKEY_LOCAL_MACHINE\\A"));
}

TEST_F(TmregTest, HelpExitsWithZero) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("query"));
  r = Run({"touch", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  // The help for touch carries the time syntax help, which shows the -10d1s form.
  EXPECT_THAT(r.out, HasSubstr("-10d1s"));
  r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("tmreg "));
}

TEST_F(TmregTest, AddAsksBeforeReplacingAValue) {
  ASSERT_EQ(Run({"add", kTmApi, "-v", "DebugInfo", "-d", "first"}).exitCode, 0);
  const auto value = [&] {
    return Store().GetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", "DebugInfo");
  };
  // With empty stdin the question gets end of file and is refused: exit 1, and the old data stays.
  Result r = Run({"add", kTmApi, "-v", "DebugInfo", "-d", "second"});  // no answer
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("exists. Overwrite it? (Yes/No)"));
  EXPECT_THAT(r.err, HasSubstr("-f"));
  EXPECT_EQ(value(), "first");
  EXPECT_EQ(Run({"add", kTmApi, "-v", "DebugInfo", "-d", "second"}, "no\n").exitCode, 1);
  EXPECT_EQ(value(), "first");
  EXPECT_EQ(Run({"add", kTmApi, "-v", "DebugInfo", "-d", "second"}, "Yes\n").exitCode, 0);
  EXPECT_EQ(value(), "second");
  // With -f and another case of the name, the same value is overwritten without a question.
  EXPECT_EQ(Run({"add", kTmApi, "-v", "debuginfo", "-d", "third", "-f"}).exitCode, 0);
  EXPECT_EQ(value(), "third");
  // Data alone sets the default value; a name alone sets empty data.
  EXPECT_EQ(Run({"add", kTmApi, "-d", "dflt"}).exitCode, 0);
  EXPECT_EQ(Run({"add", kTmApi, "-v", "Empty"}).exitCode, 0);
  EXPECT_EQ(Store().GetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", ""), "dflt");
  EXPECT_EQ(Store().GetValue(Hive::kLocalMachine, "Software\\Korvane\\tmApi", "Empty"), "");
}

TEST_F(TmregTest, DeleteRemovesAValueOrTheWholeTree) {
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "Tremmox.Api\\CLSID", "", "{X}"),
            RegistryError::kOk);
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "Tremmox.Api", "", "API"), RegistryError::kOk);
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "Tremmox.Api", "Extra", "x"), RegistryError::kOk);

  // "y" agrees, and the lowercase "extra" finds Extra.
  Result r = Run({"delete", "HKCR\\Tremmox.Api", "-v", "extra"}, "y\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Store().GetValue(Hive::kClassesRoot, "Tremmox.Api", "Extra"), std::nullopt);
  EXPECT_EQ(Run({"delete", "HKCR\\Tremmox.Api", "--ve", "-f"}).exitCode, 0);
  EXPECT_EQ(Store().GetValue(Hive::kClassesRoot, "Tremmox.Api", ""), std::nullopt);

  // With no answer, the key and the subkey below it are both kept.
  r = Run({"delete", "HKCR\\Tremmox.Api"});  // no answer: kept
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Permanently delete the key HKEY_CLASSES_ROOT\\Tremmox.Api"));
  EXPECT_TRUE(Store().KeyExists(Hive::kClassesRoot, "Tremmox.Api\\CLSID"));
  r = Run({"delete", "HKCR\\Tremmox.Api"}, "yes\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(Store().KeyExists(Hive::kClassesRoot, "Tremmox.Api"));
}

TEST_F(TmregTest, ExportWritesTheSubtreeInTheStoreFormat) {
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "CLSID\\{X}\\InprocServer32", "", "/lib/x.so"),
            RegistryError::kOk);
  ASSERT_EQ(Store().SetValue(Hive::kClassesRoot, "Other", "", "no"), RegistryError::kOk);
  const auto file = dir_.path() / "clsid.reg";
  // The lowercase "clsid" exports the stored CLSID subtree, and the section header uses the stored
  // spelling.
  Result r = Run({"export", "HKCR\\clsid", file.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string text = ReadFile(file);
  EXPECT_THAT(text, HasSubstr("[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\nLastWrite="));
  EXPECT_THAT(text, HasSubstr("@=\"/lib/x.so\"\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Other")));

  // The export is a hive file the store can read back.
  TempDir copy;
  // Saved under the hive file's name so that a new store reads it as HKEY_CLASSES_ROOT.
  WriteFile(copy.path() / "HKEY_CLASSES_ROOT.reg", text);
  EXPECT_EQ(RegistryStore(copy.path()).GetValue(Hive::kClassesRoot, "CLSID\\{X}\\InprocServer32", ""),
            "/lib/x.so");

  // An existing file with no confirmation is left byte for byte as it was.
  r = Run({"export", "HKCR\\Other", file.string()});  // exists, no answer
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(file), text);
  EXPECT_EQ(Run({"export", "HKCR\\Other", file.string(), "-f"}).exitCode, 0);
  EXPECT_THAT(ReadFile(file), HasSubstr("[HKEY_CLASSES_ROOT\\Other]"));

  r = Run({"export", "HKCR\\Other", "-"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("[HKEY_CLASSES_ROOT\\Other]\n"));

  // The system's reason for failing to open the file reaches the error message.
  r = Run({"export", "HKCR\\Other", (dir_.path() / "no" / "such" / "dir.reg").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("No such file or directory"));
}

TEST_F(TmregTest, TouchSetsTheLastWriteTimeInEachForm) {
  ASSERT_EQ(Store().CreateKey(Hive::kLocalMachine, "Software\\Korvane\\tmApi"), RegistryError::kOk);
  const auto time = [&] {
    return Store().GetLastWriteTime(Hive::kLocalMachine, "Software\\Korvane\\tmApi").value_or(0);
  };
  EXPECT_EQ(Run({"touch", kTmApi, "--time", "133579872000000000"}).exitCode, 0);
  EXPECT_EQ(time(), 133579872000000000ull);
  // A fraction of .0000001 is one 100 ns tick, which the count shows as its final 1.
  Result r = Run({"touch", kTmApi, "--time", "2000-01-01T00:00:00.0000001Z"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(time(), 125911584000000001ull);
  EXPECT_THAT(r.out, HasSubstr("2000-01-01T00:00:00.0000001Z (125911584000000001)"));

  // tmreg reads its own clock, so the result is checked between readings taken before and after
  // the run.
  const uint64_t before = platform::SystemTimeAsFileTime();
  EXPECT_EQ(Run({"touch", kTmApi, "--time", "-10d1s"}).exitCode, 0);
  const uint64_t after = platform::SystemTimeAsFileTime();
  // 10 days and 1 second in 100 ns ticks.
  const uint64_t offset = (10 * 86400 + 1) * 10000000ull;
  EXPECT_GE(time(), before - offset);
  EXPECT_LE(time(), after - offset);
}

TEST_F(TmregTest, StoreComesFromTheEnvironmentUnlessRootIsGiven) {
  const auto envRoot = dir_.path() / "from-env";
  // With no --root, the store named by TREMMOX_REGISTRY_DIR is used.
  EXPECT_EQ(RunWith({"add", "HKLM\\Env", "-d", "x"}, "", envRoot.string()).exitCode, 0);
  EXPECT_TRUE(RegistryStore(envRoot).KeyExists(Hive::kLocalMachine, "Env"));
  // --root wins over the environment, before or after the command.
  EXPECT_EQ(RunWith({"add", "HKLM\\Given", "--root", root().string()}, "", envRoot.string()).exitCode,
            0);
  EXPECT_TRUE(Store().KeyExists(Hive::kLocalMachine, "Given"));
  EXPECT_FALSE(RegistryStore(envRoot).KeyExists(Hive::kLocalMachine, "Given"));
  // Without either, the store lies under HOME.
  EXPECT_EQ(RunWith({"add", "HKLM\\Home"}, "", "").exitCode, 0);
  EXPECT_TRUE(RegistryStore(dir_.path() / "home/.local/share/tremmox/registry")
                  .KeyExists(Hive::kLocalMachine, "Home"));
}

TEST_F(TmregTest, UnwritableStoreExitsWithOneAndTheSystemsReason) {
  // Root cannot write below a regular file either.
  WriteFile(dir_.path() / "plain", "x");
  // A path below a regular file can never be created, so every write fails with ENOTDIR, and the
  // message carries the --root advice.
  const std::string badRoot = (dir_.path() / "plain" / "registry").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--root", badRoot, "add", kTmApi, "-v", "DebugInfo", "-d", "x"},
        std::vector<std::string>{"--root", badRoot, "add", kTmApi}}) {
    const Result r = RunWith(args, "", "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("HKEY_LOCAL_MACHINE\\Software\\Korvane\\tmApi"));
    EXPECT_THAT(r.err, HasSubstr("Not a directory"));
    EXPECT_THAT(r.err, HasSubstr("--root"));
  }
  // Reading such a store finds nothing, which is a missing key.
  EXPECT_EQ(RunWith({"--root", badRoot, "query", kTmApi}, "", "").exitCode, 1);
}

TEST_F(TmregTest, ADamagedStoreIsRefusedWithItsPositionUntilRepaired) {
  ASSERT_EQ(Run({"add", kTmApi, "-v", "DebugInfo", "-d", "/tmp/tm.log"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Second", "-v", "x", "-d", "1"}).exitCode, 0);
  // Each hive is stored in a file named after the hive's long name.
  const auto file = root() / "HKEY_LOCAL_MACHINE.reg";
  std::string damaged = ReadFile(file);
  const size_t at = damaged.find("\"DebugInfo\"=");
  // The quoted name is 11 characters long, so at + 11 is the '=' that gets replaced.
  damaged[at + 11] = ':';  // "DebugInfo":"..." where '=' belongs
  WriteFile(file, damaged);
  // The line number is one more than the count of newlines before the damaged name; the expected
  // column of 12 is that same '='.
  const size_t line = 1 + std::count(damaged.begin(), damaged.begin() + at, '\n');
  // The expected message has the form file:line:column: text.
  const std::string position = file.string() + ":" + std::to_string(line) + ":12: expected '='";

  // Readers and writers alike: one line naming the position, exit 1, and
  // not one byte of the file changed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"query", kTmApi}, {"query", "HKLM\\Software\\Second"},
        {"add", "HKLM\\Software\\Third"}, {"add", kTmApi, "-v", "DebugInfo", "-d", "y", "-f"},
        {"delete", "HKLM\\Software\\Second", "-f"}, {"export", "HKLM\\Software", "-"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    // The error is exactly one line, ending with its only newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(position)) << args[0];
    EXPECT_THAT(r.err, HasSubstr("tmreg repair HKEY_LOCAL_MACHINE"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(file), damaged);
  }
  // The refusing commands made no copy; only repair keeps one.
  EXPECT_FALSE(std::filesystem::exists(root() / "HKEY_LOCAL_MACHINE.reg.damaged-1"));

  Result r = Run({"repair", "HKLM"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Repair reports the same fault position that the refused commands gave.
  EXPECT_THAT(r.out, HasSubstr(position));
  EXPECT_THAT(r.out, HasSubstr("HKEY_LOCAL_MACHINE.reg.damaged-1"));
  EXPECT_EQ(ReadFile(root() / "HKEY_LOCAL_MACHINE.reg.damaged-1"), damaged);
  // The readable key survives, while the damaged DebugInfo line was dropped.
  EXPECT_EQ(Run({"query", "HKLM\\Software\\Second", "-v", "x"}).exitCode, 0);
  EXPECT_EQ(Run({"query", kTmApi, "-v", "DebugInfo"}).exitCode, 1);  // the line it lost

  // The long hive name works too, and a second repair finds the hive sound.
  r = Run({"repair", "HKEY_LOCAL_MACHINE"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("sound"));
  // Repair takes a whole hive only, so a path below it is a usage error.
  EXPECT_EQ(Run({"repair", "HKLM\\Software"}).exitCode, 2);
}

}  // namespace
}  // namespace tremmox::tmreg
