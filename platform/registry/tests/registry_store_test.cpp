/*
 * Tests the registry store through its public calls, using a store whose clock the test sets. They
 * cover values and last-write times read back from the hive files by a second store object. They
 * also cover names that match in any ASCII case but keep the case they were first created with,
 * enumeration in creation order, and limits that accept the exact maximum and refuse one more.
 * Failures must leave a detail in LastErrorDetail. Most tests use the fixture's store_, which
 * Store() builds so that every stamp equals now_ at the moment of the change. The last tests cover
 * the root directory chosen from the environment and the helpers for hive names and error texts.
 */
#include "platform/registry/registry_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/tests/temp_store.h"

namespace tremmox::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr Hive kCR = Hive::kClassesRoot;
constexpr Hive kLM = Hive::kLocalMachine;
constexpr uint64_t kStart = 133500000000000000ull;  // 2024-01-17T21:20:00Z

// A store in a temporary directory whose clock the test drives.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // The lambda captures this and reads now_ on every call, so advancing now_ between changes
  // changes the stamps the later changes get. A store made here must not outlive the fixture.
  RegistryStore Store() { return RegistryStore(dir_.path(), [this] { return now_; }); }

  TempDir dir_;
  uint64_t now_ = kStart;
  // Declared after dir_ and now_ because members are initialised in declaration order, and Store()
  // reads both.
  RegistryStore store_ = Store();
};

TEST_F(RegistryStoreTest, KeysValuesAndTimesSurviveInTheFiles) {
  // Covers each kind of byte the escaping treats differently: quote and backslash, the named
  // escapes, other control characters written as \xHH, and multibyte UTF-8 that is kept as it is.
  // The NUL is appended as a char because a literal would stop at it.
  const std::string awkward = std::string("quote \" backslash \\ newline \n tab \t nul ") +
                              '\0' + " bell \a del \x7F utf-8 \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82";
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{22420DBA}", "", "Korvane Tremmox Vibro Cap API"),
            RegistryError::kOk);
  // The next two changes stamp InprocServer32 with kStart + 5, while its parent keeps kStart, as
  // checked below.
  now_ += 5;
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{22420DBA}\\InprocServer32", "ThreadingModel", "Both"),
            RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{22420DBA}\\InprocServer32", "odd \"name\" \\", awkward),
            RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kLM, "Software\\Korvane\\tmApi", "DebugInfo", "MessageBox"),
            RegistryError::kOk);
  // UINT64_MAX, the largest stamp, must come back unchanged from the decimal LastWrite line.
  ASSERT_EQ(store_.SetLastWriteTime(kLM, "Software\\Korvane\\tmApi", UINT64_MAX),
            RegistryError::kOk);
  // An empty default value must read back as "", not as missing.
  ASSERT_EQ(store_.SetValue(kLM, "Empty", "", ""), RegistryError::kOk);

  // A second store object has only the files to go by.
  const RegistryStore other(dir_.path());
  EXPECT_EQ(other.GetValue(kCR, "CLSID\\{22420DBA}", ""), "Korvane Tremmox Vibro Cap API");
  EXPECT_EQ(other.GetValue(kCR, "CLSID\\{22420DBA}\\InprocServer32", "odd \"name\" \\"), awkward);
  EXPECT_EQ(other.GetValue(kCR, "CLSID\\{22420DBA}\\InprocServer32", "ThreadingModel"), "Both");
  EXPECT_EQ(other.GetValue(kLM, "Software\\Korvane\\tmApi", "DebugInfo"), "MessageBox");
  EXPECT_EQ(other.GetValue(kLM, "Empty", ""), "");
  EXPECT_EQ(other.GetLastWriteTime(kCR, "CLSID\\{22420DBA}"), kStart);
  EXPECT_EQ(other.GetLastWriteTime(kCR, "CLSID\\{22420DBA}\\InprocServer32"), kStart + 5);
  EXPECT_EQ(other.GetLastWriteTime(kLM, "Software\\Korvane\\tmApi"), UINT64_MAX);
  // The hives are apart.
  EXPECT_FALSE(other.KeyExists(kLM, "CLSID"));
  EXPECT_FALSE(other.KeyExists(kCR, "Software"));
}

TEST_F(RegistryStoreTest, HiveFileIsReadableText) {
  ASSERT_EQ(store_.SetValue(kLM, "Software\\Korvane\\tmApi", "DebugInfo", "C:\\log \"x\""),
            RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kLM, "Software\\Korvane\\tmApi", "", "default"), RegistryError::kOk);
  // Stamp 0 shows the formatted-time comment at its smallest value. Software has no values, so its
  // LastWrite line is followed directly by the blank line that ends the section.
  ASSERT_EQ(store_.SetLastWriteTime(kLM, "Software", 0), RegistryError::kOk);
  const std::string text = ReadFile(dir_.path() / "HKEY_LOCAL_MACHINE.reg");
  EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software]\n"
                              "LastWrite=0 ; 1601-01-01T00:00:00.0000000Z\n\n"));
  // The default value @ comes before DebugInfo even though it was set after it, and the backslash
  // and quotes in the data are written escaped.
  EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Korvane\\tmApi]\n"
                              "LastWrite=133500000000000000 ; 2024-01-17T21:20:00.0000000Z\n"
                              "@=\"default\"\n"
                              "\"DebugInfo\"=\"C:\\\\log \\\"x\\\"\"\n"));
  // Only a hive that was written gets a file.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "HKEY_CLASSES_ROOT.reg"));
}

TEST_F(RegistryStoreTest, NamesAreFoundInAnyCaseAndKeepTheirFirstCase) {
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{AbCd}", "ThreadingModel", "Both"), RegistryError::kOk);
  EXPECT_TRUE(store_.KeyExists(kCR, "clsid\\{ABCD}"));
  EXPECT_EQ(store_.GetValue(kCR, "Clsid\\{abcd}", "THREADINGMODEL"), "Both");

  // Setting the value under another case updates the existing one and keeps its first spelling, so
  // ListValues shows ThreadingModel with the new data.
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{ABCD}", "threadingmodel", "Apartment"),
            RegistryError::kOk);
  ASSERT_EQ(store_.CreateKey(kCR, "clsid\\{abcd}\\Sub"), RegistryError::kOk);
  EXPECT_THAT(store_.ListValues(kCR, "CLSID\\{AbCd}"),
              ElementsAre(RegistryValue{"ThreadingModel", "Apartment"}));
  // Subkey names come back as first created, whatever case later calls used.
  EXPECT_THAT(store_.ListSubkeys(kCR, ""), ElementsAre("CLSID"));
  EXPECT_THAT(store_.ListSubkeys(kCR, "CLSID"), ElementsAre("{AbCd}"));

  std::vector<RegistryKeyInfo> keys;
  ASSERT_EQ(store_.ReadTree(kCR, "clsid\\{ABCD}\\SUB", false, &keys), RegistryError::kOk);
  ASSERT_EQ(keys.size(), 1u);
  // ReadTree reports the stored spelling in path, not the spelling of the query.
  EXPECT_EQ(keys[0].path, "CLSID\\{AbCd}\\Sub");
  // Only ASCII letters are folded.
  ASSERT_EQ(store_.CreateKey(kCR, "\xC3\x84"), RegistryError::kOk);  // Ä
  EXPECT_FALSE(store_.KeyExists(kCR, "\xC3\xA4"));                     // ä
}

TEST_F(RegistryStoreTest, SubkeysAndValuesEnumerateInCreationOrder) {
  for (const char* name : {"b", "a", "C", "d"}) {
    ASSERT_EQ(store_.CreateKey(kCR, std::string("Root\\") + name), RegistryError::kOk);
  }
  // Deleting a removes it from the order without reordering the rest, so index 2 then gives d and
  // index 3 is past the end.
  ASSERT_EQ(store_.DeleteKey(kCR, "Root\\a"), RegistryError::kOk);
  EXPECT_THAT(store_.ListSubkeys(kCR, "Root"), ElementsAre("b", "C", "d"));
  EXPECT_EQ(store_.EnumSubkey(kCR, "Root", 0), "b");
  EXPECT_EQ(store_.EnumSubkey(kCR, "root", 2), "d");
  EXPECT_EQ(store_.EnumSubkey(kCR, "Root", 3), std::nullopt);
  EXPECT_EQ(store_.EnumSubkey(kCR, "Missing", 0), std::nullopt);

  for (const char* name : {"z", "", "y", "x"}) {
    ASSERT_EQ(store_.SetValue(kCR, "Root", name, std::string("data ") + name), RegistryError::kOk);
  }
  ASSERT_EQ(store_.DeleteValue(kCR, "Root", "y"), RegistryError::kOk);
  // Changing z through "Z" keeps its position; the default value "" is listed first although it
  // was created second.
  ASSERT_EQ(store_.SetValue(kCR, "Root", "Z", "changed"), RegistryError::kOk);
  EXPECT_THAT(store_.ListValues(kCR, "Root"),
              ElementsAre(RegistryValue{"", "data "}, RegistryValue{"z", "changed"},
                          RegistryValue{"x", "data x"}));
  EXPECT_TRUE(store_.ListValues(kCR, "Missing").empty());
  EXPECT_TRUE(store_.ListSubkeys(kCR, "Missing").empty());
}

TEST_F(RegistryStoreTest, LastWriteTimeFollowsChangesOfTheKeyItself) {
  ASSERT_EQ(store_.SetValue(kLM, "A\\B", "v", "1"), RegistryError::kOk);  // makes A and B
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A"), kStart);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\B"), kStart);

  now_ = kStart + 100;
  ASSERT_EQ(store_.CreateKey(kLM, "A\\B"), RegistryError::kOk);       // exists: untouched
  ASSERT_EQ(store_.CreateKey(kLM, "A\\C"), RegistryError::kOk);       // parent untouched
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\B"), kStart);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A"), kStart);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\C"), kStart + 100);

  now_ = kStart + 200;
  ASSERT_EQ(store_.SetValue(kLM, "A\\B", "v", "1"), RegistryError::kOk);  // same data: stamped
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\B"), kStart + 200);
  now_ = kStart + 300;
  ASSERT_EQ(store_.DeleteValue(kLM, "A\\B", "v"), RegistryError::kOk);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\B"), kStart + 300);

  // A missing key gives kNotFound, and the hive root "" has no stamp at all, hence nullopt.
  EXPECT_EQ(store_.SetLastWriteTime(kLM, "A\\Missing", 1), RegistryError::kNotFound);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, "A\\Missing"), std::nullopt);
  EXPECT_EQ(store_.GetLastWriteTime(kLM, ""), std::nullopt);
  // No kept copy appeared: none of these changes found the file damaged.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "HKEY_LOCAL_MACHINE.reg.damaged"));
}

TEST_F(RegistryStoreTest, DeleteKeyRefusesAKeyWithSubkeys) {
  ASSERT_EQ(store_.SetValue(kCR, "Tremmox.Api\\CLSID", "", "{x}"), RegistryError::kOk);
  EXPECT_EQ(store_.DeleteKey(kCR, "Tremmox.Api"), RegistryError::kHasSubkeys);
  EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("has subkeys"));
  EXPECT_EQ(store_.GetValue(kCR, "Tremmox.Api\\CLSID", ""), "{x}");

  // Deleting the child under another case leaves the parent with no subkeys, so the parent can
  // then be deleted.
  EXPECT_EQ(store_.DeleteKey(kCR, "tremmox.api\\clsid"), RegistryError::kOk);
  EXPECT_EQ(store_.DeleteKey(kCR, "Tremmox.Api"), RegistryError::kOk);
  EXPECT_FALSE(store_.KeyExists(kCR, "Tremmox.Api"));
  EXPECT_EQ(store_.DeleteKey(kCR, "Tremmox.Api"), RegistryError::kNotFound);
  EXPECT_EQ(store_.DeleteKey(kCR, "Nothing\\Here"), RegistryError::kNotFound);
  // The hive root cannot be deleted; it gives kInvalidName, not kNotFound.
  EXPECT_EQ(store_.DeleteKey(kCR, ""), RegistryError::kInvalidName);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesEverythingBelowAndNothingBeside) {
  const std::string clsid = "CLSID\\{22420DBA-2927-4D71-B6B8-028982A62B72}";
  ASSERT_EQ(store_.SetValue(kCR, clsid, "", "API"), RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kCR, clsid + "\\InprocServer32", "ThreadingModel", "Both"),
            RegistryError::kOk);
  ASSERT_EQ(store_.CreateKey(kCR, clsid + "\\Extra\\Deeper\\Still"), RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{Other}", "", "keep"), RegistryError::kOk);
  // A sibling whose name is the deleted key's name plus x: DeleteTree must match whole path
  // components, not a prefix.
  ASSERT_EQ(store_.SetValue(kCR, "CLSID\\{22420DBA-2927-4D71-B6B8-028982A62B72}x", "", "keep"),
            RegistryError::kOk);

  EXPECT_EQ(store_.DeleteTree(kCR, "clsid\\{22420dba-2927-4d71-b6b8-028982a62b72}"),
            RegistryError::kOk);
  EXPECT_FALSE(store_.KeyExists(kCR, clsid));
  EXPECT_EQ(store_.GetValue(kCR, "CLSID\\{Other}", ""), "keep");
  // The remaining siblings keep their creation order.
  EXPECT_THAT(store_.ListSubkeys(kCR, "CLSID"),
              ElementsAre("{Other}", "{22420DBA-2927-4D71-B6B8-028982A62B72}x"));

  // A key made again under the same name starts empty.
  ASSERT_EQ(store_.CreateKey(kCR, clsid), RegistryError::kOk);
  EXPECT_TRUE(store_.ListValues(kCR, clsid).empty());
  EXPECT_TRUE(store_.ListSubkeys(kCR, clsid).empty());

  EXPECT_EQ(store_.DeleteTree(kCR, "CLSID\\{Gone}"), RegistryError::kNotFound);
  // As with DeleteKey, the hive root is refused as a name, and CLSID is left in place.
  EXPECT_EQ(store_.DeleteTree(kCR, ""), RegistryError::kInvalidName);
  EXPECT_TRUE(store_.KeyExists(kCR, "CLSID"));
}

TEST_F(RegistryStoreTest, MissingValuesAndKeys) {
  ASSERT_EQ(store_.SetValue(kCR, "Key", "a", "1"), RegistryError::kOk);
  EXPECT_EQ(store_.GetValue(kCR, "Key", "b"), std::nullopt);
  // Key has no default value, so the empty name reads as missing.
  EXPECT_EQ(store_.GetValue(kCR, "Key", ""), std::nullopt);
  EXPECT_EQ(store_.GetValue(kCR, "Other", "a"), std::nullopt);
  EXPECT_EQ(store_.DeleteValue(kCR, "Key", "b"), RegistryError::kNotFound);
  EXPECT_EQ(store_.DeleteValue(kCR, "Other", "a"), RegistryError::kNotFound);
  EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("HKEY_CLASSES_ROOT\\Other"));
  // keys starts with one element, so the test can see that a failed ReadTree neither clears it nor
  // appends to it.
  std::vector<RegistryKeyInfo> keys{RegistryKeyInfo{}};
  EXPECT_EQ(store_.ReadTree(kCR, "Other", true, &keys), RegistryError::kNotFound);
  EXPECT_EQ(keys.size(), 1u);  // untouched on failure
  // The hive root "" counts as an existing key.
  EXPECT_TRUE(store_.KeyExists(kCR, ""));
}

// A path of `length` bytes made of 200-byte components of `letter`.
std::string PathOfLength(size_t length, char letter = 'k') {
  std::string path;
  while (path.size() < length) {
    if (!path.empty()) path += '\\';
    path += std::string(std::min<size_t>(200, length - path.size()), letter);
  }
  return path;
}

// depth components of one letter each; depth 3 gives k\k\k.
std::string PathOfDepth(size_t depth, char letter = 'k') {
  std::string path(1, letter);
  for (size_t i = 1; i < depth; ++i) (path += '\\') += letter;
  return path;
}

TEST_F(RegistryStoreTest, LimitsAcceptTheExactLimitAndRefuseOneMore) {
  struct Case {
    const char* what;
    std::string path;
    std::string name;
    std::string data;
    RegistryError expected;
  };
  // Built from k, while the refused paths use x or q, so no refused case can match this key or one
  // of its prefixes.
  const std::string longest = PathOfLength(kMaxKeyPathLength);
  const std::vector<Case> cases = {
      {"path at the limit", longest, "v", "d", RegistryError::kOk},
      {"path one over", PathOfLength(kMaxKeyPathLength + 1, 'x'), "v", "d", RegistryError::kTooLong},
      {"depth at the limit", PathOfDepth(kMaxKeyDepth), "v", "d", RegistryError::kOk},
      {"depth one over", PathOfDepth(kMaxKeyDepth + 1, 'q'), "v", "d", RegistryError::kTooLong},
      {"key name at the limit", std::string(kMaxKeyNameLength, 'n'), "v", "d", RegistryError::kOk},
      {"key name one over", std::string(kMaxKeyNameLength + 1, 'm'), "v", "d",
       RegistryError::kTooLong},
      {"value name at the limit", "K", std::string(kMaxValueNameLength, 'v'), "d",
       RegistryError::kOk},
      {"value name one over", "K", std::string(kMaxValueNameLength + 1, 'w'), "d",
       RegistryError::kTooLong},
      {"data at the limit", "K", "big", std::string(kMaxValueLength, '\\'), RegistryError::kOk},
      {"data one over", "K", "bigger", std::string(kMaxValueLength + 1, 'd'),
       RegistryError::kTooLong},
      {"empty component", "A\\\\B", "v", "d", RegistryError::kInvalidName},
      {"trailing backslash", "A\\", "v", "d", RegistryError::kInvalidName},
      {"leading backslash", "\\A", "v", "d", RegistryError::kInvalidName},
      {"hive root", "", "v", "d", RegistryError::kInvalidName},
      {"control character in a key", "A\nB", "v", "d", RegistryError::kInvalidName},
      {"NUL in a key", std::string("A\0B", 3), "v", "d", RegistryError::kInvalidName},
      {"control character in a value name", "K", "a\tb", "d", RegistryError::kInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store_.SetValue(kCR, c.path, c.name, c.data), c.expected);
    if (c.expected == RegistryError::kOk) {
      EXPECT_EQ(store_.GetValue(kCR, c.path, c.name), c.data);
    } else {
      // Every refusal leaves a non-empty detail.
      EXPECT_FALSE(RegistryStore::LastErrorDetail().empty());
      EXPECT_EQ(store_.GetValue(kCR, c.path, c.name), std::nullopt);
    }
  }
  // CreateKey applies the same depth and length limits as SetValue.
  EXPECT_EQ(store_.CreateKey(kCR, PathOfDepth(kMaxKeyDepth + 1, 'q')), RegistryError::kTooLong);
  EXPECT_EQ(store_.CreateKey(kCR, PathOfLength(kMaxKeyPathLength + 1, 'x')), RegistryError::kTooLong);
  // Nothing was cut to fit: no key or value of a refused case exists.
  EXPECT_FALSE(store_.KeyExists(kCR, "q"));
  // Neither the at-limit prefix of the over-long path nor its first 200-byte component exists, so
  // nothing of it was created.
  EXPECT_FALSE(store_.KeyExists(kCR, PathOfLength(kMaxKeyPathLength, 'x')));
  EXPECT_FALSE(store_.KeyExists(kCR, PathOfLength(200, 'x')));
  EXPECT_FALSE(store_.KeyExists(kCR, std::string(kMaxKeyNameLength, 'm')));
  EXPECT_EQ(store_.GetValue(kCR, "K", std::string(kMaxValueNameLength, 'w')), std::nullopt);
  EXPECT_EQ(store_.GetValue(kCR, "K", "bigger"), std::nullopt);
  // Only the two accepted values exist; the over-limit ones were not stored in a shortened form.
  EXPECT_THAT(store_.ListValues(kCR, "K"),
              ElementsAre(RegistryValue{std::string(kMaxValueNameLength, 'v'), "d"},
                          RegistryValue{"big", std::string(kMaxValueLength, '\\')}));
  // The limits hold across the file too: the longest path reads back.
  EXPECT_TRUE(RegistryStore(dir_.path()).KeyExists(kCR, longest));
}

// Reads on a missing root see empty hives and make no directory; ReadTree of the hive root still
// returns the root entry.
TEST_F(RegistryStoreTest, ReadsNeverCreateTheStore) {
  const RegistryStore store(dir_.path() / "not" / "yet");
  EXPECT_FALSE(store.KeyExists(kCR, "A"));
  EXPECT_TRUE(store.ListSubkeys(kCR, "").empty());
  std::vector<RegistryKeyInfo> keys;
  EXPECT_EQ(store.ReadTree(kLM, "", true, &keys), RegistryError::kOk);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].subkeys.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "not"));
}

// The first write creates every missing directory down to the root, then the hive file.
TEST_F(RegistryStoreTest, FirstWriteCreatesTheRootWithItsParents) {
  RegistryStore store(dir_.path() / "a" / "b" / "c");
  ASSERT_EQ(store.CreateKey(kLM, "Software"), RegistryError::kOk);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / "a/b/c/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_TRUE(store.KeyExists(kLM, "software"));
}

TEST_F(RegistryStoreTest, UnwritableStoreReportsTheSystemsReason) {
  // Root cannot bypass this: the store's parent is a regular file.
  WriteFile(dir_.path() / "plain-file", "not a directory\n");
  RegistryStore store(dir_.path() / "plain-file" / "registry");
  EXPECT_EQ(store.SetValue(kLM, "Software", "v", "d"), RegistryError::kIo);
  EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("Not a directory"));
  // The detail holds both the system's error text and the path.
  EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr("plain-file/registry"));
  EXPECT_EQ(store.CreateKey(kLM, "Software"), RegistryError::kIo);
  EXPECT_FALSE(store.KeyExists(kLM, "Software"));
  EXPECT_EQ(store.GetValue(kLM, "Software", "v"), std::nullopt);

  // A later success clears the detail.
  ASSERT_EQ(store_.CreateKey(kLM, "Software"), RegistryError::kOk);
  EXPECT_EQ(RegistryStore::LastErrorDetail(), "");
}

TEST_F(RegistryStoreTest, ReadTreeAndExportGiveTheSubtreeInPreOrder) {
  ASSERT_EQ(store_.SetValue(kCR, "Top\\B", "x", "1"), RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kCR, "Top\\A\\Deep", "", "2"), RegistryError::kOk);
  ASSERT_EQ(store_.SetValue(kCR, "Top", "", "0"), RegistryError::kOk);
  ASSERT_EQ(store_.CreateKey(kCR, "Beside"), RegistryError::kOk);

  std::vector<RegistryKeyInfo> keys;
  ASSERT_EQ(store_.ReadTree(kCR, "top", true, &keys), RegistryError::kOk);
  std::vector<std::string> paths;
  for (const auto& key : keys) paths.push_back(key.path);
  // Pre-order with siblings in creation order: B comes before A because B was made first, and A
  // comes before its child Deep.
  EXPECT_THAT(paths, ElementsAre("Top", "Top\\B", "Top\\A", "Top\\A\\Deep"));
  EXPECT_THAT(keys[0].subkeys, ElementsAre("B", "A"));
  EXPECT_THAT(keys[0].values, ElementsAre(RegistryValue{"", "0"}));

  // A non-recursive ReadTree of the root gives just the root entry, with its subkeys named but not
  // expanded.
  ASSERT_EQ(store_.ReadTree(kCR, "", false, &keys), RegistryError::kOk);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, "");
  EXPECT_THAT(keys[0].subkeys, ElementsAre("Top", "Beside"));

  std::string text;
  // Exporting Top\A, named in another case, gives that key and its descendants but not its parent
  // or its sibling.
  ASSERT_EQ(store_.ExportText(kCR, "TOP\\a", &text), RegistryError::kOk);
  EXPECT_THAT(text, HasSubstr("[HKEY_CLASSES_ROOT\\Top\\A]\nLastWrite="));
  EXPECT_THAT(text, HasSubstr("[HKEY_CLASSES_ROOT\\Top\\A\\Deep]\nLastWrite="));
  EXPECT_THAT(text, HasSubstr("@=\"2\"\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("[HKEY_CLASSES_ROOT\\Top]")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Top\\B")));
  EXPECT_EQ(store_.ExportText(kCR, "Nope", &text), RegistryError::kNotFound);
}

// Sets or clears an environment variable for one test.
class ScopedEnv {
 public:
  // Remembers the previous value, if any, so the destructor can restore it or unset the variable;
  // passing nullptr as value unsets it for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Stored as a pointer, so the name must outlive the object; every caller here passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Order of precedence: TREMMOX_REGISTRY_DIR when set and non-empty; otherwise an absolute
// XDG_DATA_HOME with the registry subpath appended; a relative XDG_DATA_HOME is ignored in favour
// of HOME/.local/share.
TEST(RegistryStoreRoot, ComesFromTheEnvironment) {
  {
    ScopedEnv dir("TREMMOX_REGISTRY_DIR", "/tmp/store-here");
    ScopedEnv data("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(RegistryStore::DefaultRoot(), "/tmp/store-here");
    EXPECT_EQ(RegistryStore::FromEnvironment().root(), "/tmp/store-here");
  }
  {
    ScopedEnv dir("TREMMOX_REGISTRY_DIR", "");
    ScopedEnv data("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(RegistryStore::DefaultRoot(), "/xdg/tremmox/registry");
  }
  {
    ScopedEnv dir("TREMMOX_REGISTRY_DIR", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(RegistryStore::DefaultRoot(), "/home/someone/.local/share/tremmox/registry");
  }
}

// Hive names parse in any case and in their short forms; any other name, including one with a
// trailing backslash, gives nullopt.
TEST(RegistryNames, HiveNamesAndErrorTexts) {
  EXPECT_EQ(HiveName(kCR), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(HiveName(kLM), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(ParseHiveName("hkcr"), kCR);
  EXPECT_EQ(ParseHiveName("HKEY_classes_ROOT"), kCR);
  EXPECT_EQ(ParseHiveName("HkLm"), kLM);
  EXPECT_EQ(ParseHiveName("HKEY_LOCAL_MACHINE"), kLM);
  EXPECT_EQ(ParseHiveName("HKCU"), std::nullopt);
  EXPECT_EQ(ParseHiveName("HKCR\\"), std::nullopt);
  EXPECT_EQ(ParseHiveName(""), std::nullopt);
  EXPECT_EQ(RegistryErrorText(RegistryError::kIo), "cannot read or write the registry store");
}

}  // namespace
}  // namespace tremmox::platform
