// Hive files that are damaged, truncated or written to hurt the reader: each
// must read as a hive that lacks just the keys and values it fails to
// describe, without crashing, hanging or letting values stray into the
// wrong key.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_store.h"

namespace tremmox::platform {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr Hive kCR = Hive::kClassesRoot;

// A value that must read as `data`, or must be missing when data is nullopt.
struct ValueCheck {
  std::string key;
  std::string name;
  std::optional<std::string> data;
};

struct HostileCase {
  const char* what;
  std::string text;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::vector<ValueCheck> values;
};

std::string Section(std::string_view path) {
  return "[HKEY_CLASSES_ROOT\\" + std::string(path) + "]\n";
}

std::string Repeat(std::string_view piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// 20000 sections is cheap to parse only if sibling lookup is not linear.
std::string ManySiblings(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += Section("S\\k" + std::to_string(i));
  return text;
}

std::vector<HostileCase> Cases() {
  using namespace std::string_literals;
  return {
      {"binary garbage around a good section",
       "\x7F" "ELF\x02\x01\x01\0\0\0\xFF\xFE\n\0\0[\0]\n"s + Section("Good") + "@=\"yes\"\n" +
           "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\"\"=\n",
       {"Good"}, {}, {{"Good", "", "yes"}}},
      {"NUL in a section name does not pass its values to the previous key",
       Section("Prev") + "[HKEY_CLASSES_ROOT\\Bad\0Key]\n\"v\"=\"x\"\n"s + Section("Next"),
       {"Prev", "Next"}, {"Bad"}, {{"Prev", "v", std::nullopt}}},
      {"NUL inside a value line",
       Section("K") + "\"a\"=\"x\0y\"\n\"b\"=\"nul \\x00 escaped\"\n"s,
       {"K"}, {}, {{"K", "a", std::nullopt}, {"K", "b", "nul \0 escaped"s}}},
      {"a line of a mebibyte is skipped",
       Section("Prev") + "\"big\"=\"" + std::string(1 << 20, 'a') + "\"\n\"small\"=\"ok\"\n",
       {"Prev"}, {}, {{"Prev", "big", std::nullopt}, {"Prev", "small", "ok"}}},
      {"a huge section line does not pass its values to the previous key",
       Section("Prev") + "[HKEY_CLASSES_ROOT\\" + Repeat("deep\\", 400000) + "x]\n\"v\"=\"leak\"\n",
       {"Prev"}, {"deep"}, {{"Prev", "v", std::nullopt}}},
      {"values at and over the limits",
       Section("K") + "\"at\"=\"" + std::string(kMaxValueLength, 'd') + "\"\n\"over\"=\"" +
           std::string(kMaxValueLength + 1, 'd') + "\"\n\"" + std::string(kMaxValueNameLength, 'n') +
           "\"=\"name at\"\n\"" + std::string(kMaxValueNameLength + 1, 'o') + "\"=\"name over\"\n" +
           "\"escaped over\"=\"" + Repeat("\\x41", kMaxValueLength + 1) + "\"\n",
       {"K"}, {},
       {{"K", "at", std::string(kMaxValueLength, 'd')},
        {"K", "over", std::nullopt},
        {"K", std::string(kMaxValueNameLength, 'n'), "name at"},
        {"K", "escaped over", std::nullopt}}},
      {"nesting at and over the depth limit",
       Section(Repeat("a\\", kMaxKeyDepth - 1) + "a") + "@=\"deepest\"\n" +
           Section(Repeat("b\\", kMaxKeyDepth) + "b") + "@=\"too deep\"\n",
       {Repeat("a\\", kMaxKeyDepth - 1) + "a"}, {"b"},
       {{Repeat("a\\", kMaxKeyDepth - 1) + "a", "", "deepest"}}},
      {"duplicate sections merge, later values win",
       Section("Dup") + "LastWrite=5\n\"a\"=\"1\"\n" + Section("Other") + Section("DUP") +
           "LastWrite=9\n\"b\"=\"2\"\n\"A\"=\"3\"\n",
       {"Dup", "Other"}, {}, {{"Dup", "a", "3"}, {"Dup", "b", "2"}}},
      {"invalid escapes and raw control characters",
       Section("Esc") + "\"good\"=\"x\\\\y \\\" \\n\\r\\t \\x7f\"\n\"bad\"=\"\\q\"\n" +
           "\"badhex\"=\"\\xZZ\"\n\"short\"=\"\\x4\"\n\"end\"=\"ends in \\\"\n" +
           "\"raw tab\"=\"a\tb\"\n\"name\\q\"=\"x\"\n\"ctl\\x01\"=\"x\"\n",
       {"Esc"}, {},
       {{"Esc", "good", "x\\y \" \n\r\t \x7F"},
        {"Esc", "bad", std::nullopt},
        {"Esc", "badhex", std::nullopt},
        {"Esc", "short", std::nullopt},
        {"Esc", "end", std::nullopt},
        {"Esc", "raw tab", std::nullopt}}},
      {"a file cut off in the middle of a value",
       Section("Whole") + "@=\"a\"\n" + Section("Cut") + "\"v\"=\"unterminat",
       {"Whole", "Cut"}, {}, {{"Whole", "", "a"}, {"Cut", "v", std::nullopt}}},
      {"a file cut off in the middle of a section line",
       Section("Whole") + "[HKEY_CLASSES_ROOT\\Cu", {"Whole"}, {"Cu"}, {}},
      {"an unterminated section line",
       Section("Prev") + "[HKEY_CLASSES_ROOT\\Open\n\"v\"=\"x\"\n",
       {"Prev"}, {"Open"}, {{"Prev", "v", std::nullopt}}},
      {"sections of the other hive, of the hive root, with empty names",
       "[HKEY_LOCAL_MACHINE\\Software]\n[HKEY_CLASSES_ROOT]\n\"v\"=\"x\"\n"
       "[HKEY_CLASSES_ROOT\\]\n[HKEY_CLASSES_ROOT\\\\X]\n[HKEY_CLASSES_ROOT\\Y\\]\n"
       "[HKEY_CLASSES_ROOTZ\\W]\n[hkey_classes_root\\Lower]\n",
       {"Lower"}, {"Software", "X", "Y", "W"}, {}},
      {"values before any section",
       "\"v\"=\"x\"\n@=\"y\"\nLastWrite=1\n" + Section("A"),
       {"A"}, {}, {{"A", "v", std::nullopt}, {"A", "", std::nullopt}}},
      {"lines that look like values but are not",
       Section("K") + "\"\"=\"empty name\"\n\"v\"=\"x\" junk\n\"w\" = \"spaced\"\n" +
           "\"d\"=dword:00000001\n@\n\"ok\"=\"ok\"   \n",
       {"K"}, {},
       {{"K", "", std::nullopt},
        {"K", "v", std::nullopt},
        {"K", "w", std::nullopt},
        {"K", "d", std::nullopt},
        {"K", "ok", "ok"}}},
      {"Windows line ends", "[HKEY_CLASSES_ROOT\\Win]\r\nLastWrite=7\r\n@=\"crlf\"\r\n",
       {"Win"}, {}, {{"Win", "", "crlf"}}},
      {"a section without its parents' sections", Section("P\\Q") + "@=\"q\"\n",
       {"P", "P\\Q"}, {}, {{"P\\Q", "", "q"}}},
      {"many siblings", ManySiblings(20000), {"S\\k19999", "S\\k0"}, {"S\\k20000"}, {}},
  };
}

TEST(HostileHive, ReadsAsAHiveWithoutWhatItFailsToDescribe) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.path() / "HKEY_CLASSES_ROOT.reg", c.text);
    const RegistryStore store(dir.path());
    for (const std::string& key : c.present) EXPECT_TRUE(store.KeyExists(kCR, key)) << key;
    for (const std::string& key : c.absent) EXPECT_FALSE(store.KeyExists(kCR, key)) << key;
    for (const ValueCheck& v : c.values) {
      EXPECT_EQ(store.GetValue(kCR, v.key, v.name), v.data) << v.key << " / " << v.name;
    }
    // Whatever was read can be written back and reads the same again.
    RegistryStore writer(dir.path());
    ASSERT_EQ(writer.SetValue(kCR, "Added", "", "after"), RegistryError::kOk);
    for (const std::string& key : c.present) EXPECT_TRUE(store.KeyExists(kCR, key)) << key;
    for (const ValueCheck& v : c.values) {
      EXPECT_EQ(store.GetValue(kCR, v.key, v.name), v.data) << v.key << " / " << v.name;
    }
  }
}

TEST(HostileHive, LastWriteLines) {
  TempDir dir;
  WriteFile(dir.path() / "HKEY_CLASSES_ROOT.reg",
            Section("Max") + "LastWrite=18446744073709551615\n" +
            Section("Overflow") + "LastWrite=18446744073709551616\n" +
            Section("Junk") + "LastWrite=12abc\n" +
            Section("Commented") + "LastWrite=42   ; 1601-01-01T00:00:00.0000042Z\n" +
            Section("Empty") + "LastWrite=\n" +
            Section("Twice") + "LastWrite=1\nLastWrite=2\n" +
            Section("None"));
  const RegistryStore store(dir.path());
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Max"), UINT64_MAX);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Overflow"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Junk"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Commented"), 42u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Empty"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Twice"), 2u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "None"), 0u);
}

TEST(HostileHive, SizeCapReadsALargerFileAsEmptyAndKeepsIt) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_CLASSES_ROOT.reg";
  std::string text = Section("Edge") + ";";
  text.resize(kMaxHiveFileSize, 'x');
  WriteFile(file, text);
  const RegistryStore store(dir.path());
  EXPECT_TRUE(store.KeyExists(kCR, "Edge"));  // exactly at the cap: read

  text += 'x';
  WriteFile(file, text);
  EXPECT_FALSE(store.KeyExists(kCR, "Edge"));  // one byte over: empty

  // The first change keeps the file it could not read beside the new one.
  RegistryStore writer(dir.path());
  ASSERT_EQ(writer.SetValue(kCR, "New", "", "1"), RegistryError::kOk);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "HKEY_CLASSES_ROOT.reg.damaged"),
            kMaxHiveFileSize + 1);
  EXPECT_TRUE(store.KeyExists(kCR, "New"));
  EXPECT_LT(std::filesystem::file_size(file), 1000u);
}

TEST(HostileHive, DamagedFileIsKeptAsideOnTheFirstChangeOnly) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_CLASSES_ROOT.reg";
  const auto aside = dir.path() / "HKEY_CLASSES_ROOT.reg.damaged";
  const std::string damaged = Section("Kept") + "@=\"1\"\n\"lost\"=\"\\q\"\n";
  WriteFile(file, damaged);
  RegistryStore store(dir.path());
  ASSERT_EQ(store.SetValue(kCR, "Kept", "more", "2"), RegistryError::kOk);
  EXPECT_EQ(ReadFile(aside), damaged);
  EXPECT_EQ(store.GetValue(kCR, "Kept", ""), "1");

  std::filesystem::remove(aside);
  ASSERT_EQ(store.SetValue(kCR, "Kept", "more", "3"), RegistryError::kOk);
  EXPECT_FALSE(std::filesystem::exists(aside));  // the file is clean now
  // Comments and blank lines a person added are not damage.
  WriteFile(file, "; my notes\n\n# more notes\n" + ReadFile(file));
  ASSERT_EQ(store.SetValue(kCR, "Kept", "more", "4"), RegistryError::kOk);
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST(HostileHive, SomethingOtherThanAFileAtTheHivePath) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "HKEY_CLASSES_ROOT.reg").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "HKEY_LOCAL_MACHINE.reg");
  const RegistryStore store(dir.path());
  // A FIFO would block a plain read; it reads as empty instead.
  EXPECT_TRUE(store.ListSubkeys(kCR, "").empty());
  EXPECT_TRUE(store.ListSubkeys(Hive::kLocalMachine, "").empty());
}

}  // namespace
}  // namespace tremmox::platform
