// Hive files that are damaged, truncated or written to hurt the reader: each
// is refused by every read and write with the position of its first fault,
// left as it is, and, when repaired on purpose, becomes the hive that lacks
// just the keys and values it fails to describe, without crashing, hanging
// or letting values stray into the wrong key.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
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

// Every test here plants its file as HKEY_CLASSES_ROOT.reg, so this is the hive the store reads,
// and Section and kHeader name the same hive.
constexpr Hive kCR = Hive::kClassesRoot;

// A value that must read as `data`, or must be missing when data is nullopt.
struct ValueCheck {
  // Key path below the hive root as passed to GetValue; it may be spelt in another case than the
  // section that defines it, as Dup and DUP are.
  std::string key;
  std::string name;
  // nullopt means the repaired hive must not hold the value at all; the test compares it directly
  // with GetValue's optional result.
  std::optional<std::string> data;
};

// One planted file and what repair must leave of it: each key in present must exist, each in
// absent must not, and each entry of values is checked both right after repair and after a later
// change.
struct HostileCase {
  const char* what;
  std::string text;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::vector<ValueCheck> values;
};

// A section line for `path` in the classes-root hive, line feed included; Section("P\\Q") gives
// [HKEY_CLASSES_ROOT\P\Q] followed by a newline.
std::string Section(std::string_view path) {
  return "[HKEY_CLASSES_ROOT\\" + std::string(path) + "]\n";
}

// Concatenates count copies of piece. The reserve makes the 400000-copy path in Cases one
// allocation instead of repeated regrowth.
std::string Repeat(std::string_view piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// 20000 sections is cheap to parse only if sibling lookup is not linear.
std::string ManySiblings(int count) {
  std::string text;
  // Keys S\k0 to S\k<count-1>, each as its own section with no values; the parent S gets no
  // section of its own, so repair must create it from the paths.
  for (int i = 0; i < count; ++i) text += Section("S\\k" + std::to_string(i));
  return text;
}

// Built fresh on each call. The operator s from string_literals is needed wherever a case holds an
// embedded NUL, because a plain literal would end at the first \0 when turned into a std::string.
std::vector<HostileCase> Cases() {
  using namespace std::string_literals;
  // In each case the keys and values listed are those the surrounding damage must not disturb; for
  // example, in the NUL-in-section case the value v under the refused section must not turn up
  // under Prev, the section before it.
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

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The first line of a sound classes-root hive. The tests below start their files with it, so the
// fault reported is the planted one and not a missing header.
constexpr char kHeader[] = "; Tremmox registry hive HKEY_CLASSES_ROOT\n";

// For each case the file is refused and left as it is, then repaired on purpose; after that the
// hive must pass Check and hold exactly the keys and values the case names.
TEST(HostileHive, IsRefusedUntilRepairedThenHoldsWhatItDescribes) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A fresh directory per case, so the repaired file or kept copy of one case cannot affect the
    // next.
    TempDir dir;
    const auto file = dir.path() / "HKEY_CLASSES_ROOT.reg";
    WriteFile(file, c.text);
    RegistryStore store(dir.path());
    EXPECT_EQ(store.Check(kCR), RegistryError::kDamaged);
    EXPECT_THAT(RegistryStore::LastErrorDetail(), StartsWith(file.string() + ":"));
    EXPECT_EQ(store.SetValue(kCR, "Added", "", "refused"), RegistryError::kDamaged);
    // A refused change must not have rewritten any part of the file.
    EXPECT_EQ(ReadFile(file), c.text);

    RepairReport report;
    ASSERT_EQ(store.Repair(kCR, &report), RegistryError::kOk);
    EXPECT_TRUE(report.repaired);
    // keptCopy names the damaged original that Repair set aside; it must hold the planted bytes
    // exactly.
    EXPECT_EQ(ReadFile(report.keptCopy), c.text);
    ASSERT_EQ(store.Check(kCR), RegistryError::kOk);
    // Keys are checked by path, so either of these fails the case: a key lost from the repaired
    // hive, or one that survived from a bad section line.
    for (const std::string& key : c.present) EXPECT_TRUE(store.KeyExists(kCR, key)) << key;
    for (const std::string& key : c.absent) EXPECT_FALSE(store.KeyExists(kCR, key)) << key;
    for (const ValueCheck& v : c.values) {
      EXPECT_EQ(store.GetValue(kCR, v.key, v.name), v.data) << v.key << " / " << v.name;
    }
    // The repaired hive takes changes again and reads the same after them.
    ASSERT_EQ(store.SetValue(kCR, "Added", "", "after"), RegistryError::kOk);
    // The same checks as before the change: values expected missing must stay missing after the
    // hive is rewritten.
    for (const std::string& key : c.present) EXPECT_TRUE(store.KeyExists(kCR, key)) << key;
    for (const ValueCheck& v : c.values) {
      EXPECT_EQ(store.GetValue(kCR, v.key, v.name), v.data) << v.key << " / " << v.name;
    }
  }
}

TEST(HostileHive, LastWriteLines) {
  TempDir dir;
  WriteFile(dir.path() / "HKEY_CLASSES_ROOT.reg",
            kHeader + Section("Max") + "LastWrite=18446744073709551615\n" +
            Section("Overflow") + "LastWrite=18446744073709551616\n" +
            Section("Junk") + "LastWrite=12abc\n" +
            Section("Commented") + "LastWrite=42   ; 1601-01-01T00:00:00.0000042Z\n" +
            Section("Empty") + "LastWrite=\n" +
            Section("Twice") + "LastWrite=1\nLastWrite=2\n" +
            Section("None"));
  RegistryStore store(dir.path());
  EXPECT_EQ(store.Check(kCR), RegistryError::kDamaged);
  EXPECT_THAT(RegistryStore::LastErrorDetail(),
              HasSubstr(".reg:5:11: last-write time out of range"));
  RepairReport report;
  ASSERT_EQ(store.Repair(kCR, &report), RegistryError::kOk);
  // After repair, Overflow, Junk and Empty all read 0, the same as None, which never had a
  // LastWrite line. Commented keeps 42 despite the text after it, and Twice keeps its later line,
  // 2.
  EXPECT_EQ(report.skippedLines, 3u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Max"), UINT64_MAX);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Overflow"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Junk"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Commented"), 42u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Empty"), 0u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "Twice"), 2u);
  EXPECT_EQ(store.GetLastWriteTime(kCR, "None"), 0u);
}

TEST(HostileHive, AFileOverTheSizeLimitIsRefusedAsSuchAndKept) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_CLASSES_ROOT.reg";
  WriteFile(file, kHeader);
  // Sparse: the limit is checked before anything is read.
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(kMaxHiveFileSize) + 1), 0);
  RegistryStore store(dir.path());
  // KeyExists has no error code, so it answers false here, just as it would for a missing key.
  EXPECT_FALSE(store.KeyExists(kCR, "Anything"));
  EXPECT_EQ(store.Check(kCR), RegistryError::kTooLong);
  EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("larger than the store's limit"));
  EXPECT_EQ(store.SetValue(kCR, "New", "", "1"), RegistryError::kTooLong);
  // Neither the read nor the refused SetValue shrank or rewrote the oversized file.
  EXPECT_EQ(std::filesystem::file_size(file), kMaxHiveFileSize + 1);
}

// Repairs number their kept copies: the first is .damaged-1, the next .damaged-2, and neither
// overwrites the other.
TEST(HostileHive, EachRepairKeepsItsOwnCopyAndCommentsAreNoDamage) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_CLASSES_ROOT.reg";
  RegistryStore store(dir.path());
  const std::string first = kHeader + Section("Kept") + "@=\"1\"\n\"lost\"=\"\\q\"\n";
  WriteFile(file, first);
  RepairReport report;
  ASSERT_EQ(store.Repair(kCR, &report), RegistryError::kOk);
  EXPECT_EQ(report.keptCopy, dir.path() / "HKEY_CLASSES_ROOT.reg.damaged-1");
  EXPECT_THAT(report.fault, HasSubstr(".reg:4:9: bad escape"));
  EXPECT_EQ(store.GetValue(kCR, "Kept", ""), "1");

  // The repaired file plus one bad line, so the second repair has something to refuse and keep.
  const std::string second = ReadFile(file) + "garbage\n";
  WriteFile(file, second);
  ASSERT_EQ(store.Repair(kCR, &report), RegistryError::kOk);
  EXPECT_EQ(report.keptCopy, dir.path() / "HKEY_CLASSES_ROOT.reg.damaged-2");
  EXPECT_EQ(ReadFile(dir.path() / "HKEY_CLASSES_ROOT.reg.damaged-1"), first);
  EXPECT_EQ(ReadFile(dir.path() / "HKEY_CLASSES_ROOT.reg.damaged-2"), second);

  // Comments and blank lines a person added are not damage.
  WriteFile(file, ReadFile(file) + "; my notes\n\n# more notes\n");
  // Check passes here, so Repair has nothing to do: repaired stays false and no third copy is
  // made.
  EXPECT_EQ(store.Check(kCR), RegistryError::kOk);
  ASSERT_EQ(store.Repair(kCR, &report), RegistryError::kOk);
  EXPECT_FALSE(report.repaired);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "HKEY_CLASSES_ROOT.reg.damaged-3"));
  // The file, with the added comment lines, still takes changes.
  ASSERT_EQ(store.SetValue(kCR, "Kept", "more", "4"), RegistryError::kOk);
}

// A FIFO at one hive's path and a directory at the other's. Both give kIo with the same detail,
// for reads and writes alike.
TEST(HostileHive, SomethingOtherThanAFileAtTheHivePath) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "HKEY_CLASSES_ROOT.reg").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "HKEY_LOCAL_MACHINE.reg");
  RegistryStore store(dir.path());
  // A FIFO would block a plain read; it is refused instead, and so is the
  // directory.
  for (Hive hive : {kCR, Hive::kLocalMachine}) {
    EXPECT_EQ(store.Check(hive), RegistryError::kIo);
    EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("not a regular file"));
    EXPECT_EQ(store.SetValue(hive, "K", "", "1"), RegistryError::kIo);
  }
}

}  // namespace
}  // namespace tremmox::platform
