/*
 * Tests CDebugInfo against a private registry store kept in a temporary directory for each test.
 * Configure writes the DebugInfo value and back-dates the key's last-write time. Init reads a
 * fresh CDebugInfo from that store at a fixed time, so each case controls age and value exactly.
 * The tests cover the choice of mode, missing settings, the exact line format, files that cannot
 * be opened, and the notice hook.
 */
#include "api/debug_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/notice/modal_notice.h"
#include "platform/registry/registry_store.h"
#include "platform/system/system_info.h"

namespace tremmox::api {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryStore;

constexpr const char* kKey = "Software\\Korvane\\tmApi";
// The store's times count 100-ns units: 10,000,000 per second.
constexpr uint64_t kSecond = 10000000ull;
constexpr uint64_t kDay = 86400 * kSecond;

class DebugInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name in the directory name keep parallel runs and separate tests from
    // sharing a store.
    dir_ = fs::temp_directory_path() /
           ("tremmox-debuginfo-" + std::to_string(platform::CurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call opens the store anew on the same directory, so what Configure wrote is visible to a
  // later Init.
  RegistryStore Store() const { return RegistryStore(dir_ / "registry"); }

  // Writes "DebugInfo" and sets the key's last-write time `age` before `now`.
  void Configure(const std::string& value, uint64_t now, int64_t age) {
    RegistryStore store = Store();
    ASSERT_EQ(store.SetValue(Hive::kLocalMachine, kKey, "DebugInfo", value),
              platform::RegistryError::kOk);
    // A negative age is converted to unsigned and wraps, so the result lies after `now`.
    ASSERT_EQ(store.SetLastWriteTime(Hive::kLocalMachine, kKey, now - age),
              platform::RegistryError::kOk);
  }

  CDebugInfo Init(uint64_t now) const {
    CDebugInfo info;
    info.Init(Store(), now);
    return info;
  }

  fs::path dir_;
};

TEST_F(DebugInfoTest, FreshnessAndValueDecideTheMode) {
  const uint64_t now = platform::SystemTimeAsFileTime();
  const std::string logPath = (dir_ / "tm.log").string();
  const struct {
    const char* name;
    std::string value;
    int64_t age;  // 100-ns units before now; negative: in the future
    DebugMode expected;
  } cases[] = {
      {"file, 9 days old", logPath, static_cast<int64_t>(9 * kDay), DebugFile},
      {"file, exactly 10 days old", logPath, static_cast<int64_t>(10 * kDay), DebugFile},
      {"file, 10 days and 1 s old", logPath, static_cast<int64_t>(10 * kDay + kSecond), DebugOff},
      {"file, written in the future", logPath, -static_cast<int64_t>(kSecond), DebugOff},
      {"message box, lower case", "messagebox", 0, DebugMessageBox},
      {"message box, mixed case", "MessageBOX", 0, DebugMessageBox},
      {"message box with more text is a file name", "MessageBox2", 0, DebugFile},
      {"empty value", "", 0, DebugOff},
      {"511 bytes fit the buffer", std::string(511, 'a'), 0, DebugFile},
      {"512 bytes do not", std::string(512, 'a'), 0, DebugOff},
  };
  for (const auto& c : cases) {
    // All cases share one key, and each Configure overwrites the value and the time before the
    // next Init.
    Configure(c.value, now, c.age);
    EXPECT_EQ(Init(now).mode(), c.expected) << c.name;
  }
}

TEST_F(DebugInfoTest, MissingKeyOrValueLeavesTheLogOff) {
  const uint64_t now = platform::SystemTimeAsFileTime();
  // The store is still empty here: no key at all.
  EXPECT_EQ(Init(now).mode(), DebugOff);
  RegistryStore store = Store();
  ASSERT_EQ(store.CreateKey(Hive::kLocalMachine, kKey), platform::RegistryError::kOk);
  // The key now exists, but without a DebugInfo value.
  EXPECT_EQ(Init(now).mode(), DebugOff);
}

TEST_F(DebugInfoTest, EachLineCarriesTimeProcessAndThread) {
  const uint64_t now = platform::SystemTimeAsFileTime();
  const fs::path log = dir_ / "tm.log";
  Configure(log.string(), now, 0);
  const CDebugInfo info = Init(now);
  info.Trace("tmOpen");
  info.Trace("tmClose");

  std::ifstream in(log, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  // The ids part is 21 characters, well inside the buffer.
  char ids[40];
  std::snprintf(ids, sizeof ids, "  %8X  %8X ", platform::CurrentProcessId(),
                platform::CurrentThreadId());
  // regex_match needs the whole line: time stamp, this process's and thread's ids, then one of the
  // two messages.
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})" + std::string(ids) +
                        "(tmOpen|tmClose)");
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on '\n'; `start` reaches content.size() only when the last character is a line end.
  for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_EQ(start, content.size()) << "the file ends with a line end";
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], line)) << lines[1];
  EXPECT_TRUE(lines[0].ends_with(" tmOpen"));
  // Lines end with a bare line feed and no carriage return.
  EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST(LogPrefix, IsByteExact) {
  EXPECT_EQ(FormatLogPrefix(2026, 3, 4, 5, 6, 7, 8, 0x1A2C, 0xBEEF),
            "2026-03-04 05:06:07.008      1A2C      BEEF ");
  EXPECT_EQ(FormatLogPrefix(2026, 12, 31, 23, 59, 59, 999, 0x12345678, 0xFFFFFFFF),
            "2026-12-31 23:59:59.999  12345678  FFFFFFFF ");
}

TEST_F(DebugInfoTest, LogInMissingDirectoryFailsSilentlyAndLaterRecreatesADeletedFile) {
  const uint64_t now = platform::SystemTimeAsFileTime();
  Configure((dir_ / "no-such-dir" / "tm.log").string(), now, 0);
  Init(now).Trace("tmOpen");
  // fopen in append mode creates no directories, so the line is dropped and nothing appears on
  // disk.
  EXPECT_FALSE(fs::exists(dir_ / "no-such-dir"));

  const fs::path log = dir_ / "tm.log";
  Configure(log.string(), now, 0);
  const CDebugInfo info = Init(now);
  info.Trace("one");
  // Because each line reopens the file, deleting it loses only "one", and "two" becomes the first
  // line of the recreated file.
  fs::remove(log);
  info.Trace("two");
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_TRUE(line.ends_with(" two"));
}

TEST_F(DebugInfoTest, MessageBoxModeShowsANoticeCaptionedTremmoxApi) {
  const uint64_t now = platform::SystemTimeAsFileTime();
  // Upper case still matches, since the comparison ignores case.
  Configure("MESSAGEBOX", now, 0);
  std::vector<std::pair<std::string, std::string>> shown;
  platform::SetNoticeFunction([&](std::string_view caption, std::string_view text) {
    shown.emplace_back(caption, text);
  });
  Init(now).Trace("tmCreateEffect");
  // The hook is reset so that no later code calls a lambda holding a reference to the local
  // `shown`.
  platform::SetNoticeFunction({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Tremmox API");
  EXPECT_EQ(shown[0].second, "tmCreateEffect");
}

}  // namespace
}  // namespace tremmox::api
