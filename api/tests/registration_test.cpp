/*
 * Checks class registration against a file-backed registry store in a folder of its own per test.
 * RegisterClass must write exactly the expected keys and values and be repeatable without change.
 * UnregisterClass must remove the class's three key trees, subkeys others added included, while
 * leaving a foreign class alone. Both must report failure when the store cannot be written or its
 * hive file is damaged. Snapshot flattens the classes hive into one map so a whole tree is
 * compared in a single assertion.
 */
#include "api/registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/system/system_info.h"
#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryError;
using platform::RegistryStore;

// The class's key under CLSID, used as the prefix of most expected entries below.
constexpr const char* kClsidKey = "CLSID\\{22420DBA-2927-4D71-B6B8-028982A62B72}";

// Every key of the classes hive with its values, as "key|name" -> data.
std::map<std::string, std::string> Snapshot(const RegistryStore& store, const std::string& key = {}) {
  std::map<std::string, std::string> all;
  // Recurses depth first: each key adds a "key#" entry, so empty keys show too, plus one
  // "key|name" entry per value, the default value having an empty name, as in "CLSID\\{...}|"; the
  // top call, with an empty key, adds nothing of its own and just walks the root's subkeys.
  if (!key.empty()) {
    all[key + "#"] = "";  // the key itself
    for (const auto& v : store.ListValues(Hive::kClassesRoot, key)) all[key + "|" + v.name] = v.data;
  }
  for (const auto& child : store.ListSubkeys(Hive::kClassesRoot, key)) {
    const std::string path = key.empty() ? child : key + "\\" + child;
    // merge moves the child's entries in; every path is distinct, so no entry is dropped.
    all.merge(Snapshot(store, path));
  }
  return all;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joins the process id and the test's name so tests and parallel runs do not share a store;
    // removing the folder first discards leftovers of an earlier run.
    dir_ = fs::temp_directory_path() /
           ("tremmox-registration-" + std::to_string(platform::CurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RegistrationTest, WritesTheTenEntriesAndRegisteringTwiceChangesNothing) {
  RegistryStore store(dir_);
  // The ten entries of the test's name are the ten values below; with one "#" item for each of the
  // ten keys, the map holds twenty items.
  EXPECT_TRUE(RegisterClass(store, *FindClass(CLSID_Tremmox), "/opt/tremmox/libtmApi.so"));
  const auto once = Snapshot(store);
  const std::map<std::string, std::string> expected = {
      {"CLSID#", ""},
      {std::string(kClsidKey) + "#", ""},
      {std::string(kClsidKey) + "|", "Korvane Tremmox Vibro Cap API"},
      {std::string(kClsidKey) + "\\InprocServer32#", ""},
      {std::string(kClsidKey) + "\\InprocServer32|", "/opt/tremmox/libtmApi.so"},
      {std::string(kClsidKey) + "\\InprocServer32|ThreadingModel", "Both"},
      {std::string(kClsidKey) + "\\ProgID#", ""},
      {std::string(kClsidKey) + "\\ProgID|", "Tremmox.Api.1.0"},
      {std::string(kClsidKey) + "\\VersionIndependentProgID#", ""},
      {std::string(kClsidKey) + "\\VersionIndependentProgID|", "Tremmox.Api"},
      {"Tremmox.Api#", ""},
      {"Tremmox.Api|", "Korvane Tremmox Vibro Cap API"},
      {"Tremmox.Api\\CLSID#", ""},
      {"Tremmox.Api\\CLSID|", "{22420DBA-2927-4D71-B6B8-028982A62B72}"},
      {"Tremmox.Api\\CurVer#", ""},
      {"Tremmox.Api\\CurVer|", "Tremmox.Api.1.0"},
      {"Tremmox.Api.1.0#", ""},
      {"Tremmox.Api.1.0|", "Korvane Tremmox Vibro Cap API"},
      {"Tremmox.Api.1.0\\CLSID#", ""},
      {"Tremmox.Api.1.0\\CLSID|", "{22420DBA-2927-4D71-B6B8-028982A62B72}"},
  };
  EXPECT_EQ(once, expected);
  // A second registration rewrites equal data and adds nothing, so the snapshot must not change.
  RegisterClass(store, *FindClass(CLSID_Tremmox), "/opt/tremmox/libtmApi.so");
  EXPECT_EQ(Snapshot(store), once);
}

TEST_F(RegistrationTest, UnregisteringRemovesTheThreeTreesWithForeignSubkeys) {
  RegistryStore store(dir_);
  // A foreign class under the same CLSID parent, written before registering, must survive
  // unregistration untouched.
  const std::string other = "CLSID\\{00000000-1111-2222-3333-444444444444}";
  ASSERT_EQ(store.SetValue(Hive::kClassesRoot, other, "", "someone else"), RegistryError::kOk);
  RegisterClass(store, *FindClass(CLSID_Tremmox), "/x/libtmApi.so");
  // Adds values and subkeys the registration never wrote, up to three levels down, so
  // unregistration has to delete whole trees and not only its own entries.
  for (const char* extra : {"\\InprocServer32\\Deep\\Deeper", "\\Extra"}) {
    ASSERT_EQ(store.SetValue(Hive::kClassesRoot, std::string(kClsidKey) + extra, "v", "1"),
              RegistryError::kOk);
  }
  ASSERT_EQ(store.CreateKey(Hive::kClassesRoot, "Tremmox.Api\\Added\\Below"), RegistryError::kOk);
  ASSERT_EQ(store.CreateKey(Hive::kClassesRoot, "Tremmox.Api.1.0\\Added"), RegistryError::kOk);

  UnregisterClass(store, *FindClass(CLSID_Tremmox));
  EXPECT_FALSE(store.KeyExists(Hive::kClassesRoot, kClsidKey));
  EXPECT_FALSE(store.KeyExists(Hive::kClassesRoot, "Tremmox.Api"));
  EXPECT_FALSE(store.KeyExists(Hive::kClassesRoot, "Tremmox.Api.1.0"));
  EXPECT_EQ(store.GetValue(Hive::kClassesRoot, other, ""), "someone else");

  // Nothing left to delete: still quiet.
  UnregisterClass(store, *FindClass(CLSID_Tremmox));
  // DeleteKeyTree itself reports the absent key as kNotFound; the next test shows UnregisterClass
  // still returning true in that case.
  EXPECT_EQ(DeleteKeyTree(store, {}, "Tremmox.Api"), RegistryError::kNotFound);
}

TEST_F(RegistrationTest, AnUnwritableStoreSkipsEveryStepAndSaysSo) {
  // A regular file where the store's directory would be: not even root can
  // create the store there.
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  // Every write under this store fails because a file stands where its parent directory would be.
  RegistryStore store(dir_ / "file" / "registry");
  EXPECT_FALSE(RegisterClass(store, *FindClass(CLSID_Tremmox), "/x/libtmApi.so"));
  EXPECT_FALSE(store.KeyExists(Hive::kClassesRoot, kClsidKey));
  // The lower-level key-and-value helper reports the failure too, returning false.
  EXPECT_FALSE(SetKeyAndValue(store, "Tremmox.Api", {}, nullptr, {}));
}

// Unregistering succeeds when the trees are gone or were never there, and
// fails when the store cannot be read: a damaged hive finds no key either,
// but its keys are still in the file.
TEST_F(RegistrationTest, UnregisteringTellsAMissingKeyFromADamagedStore) {
  RegistryStore store(dir_);
  EXPECT_TRUE(UnregisterClass(store, *FindClass(CLSID_Tremmox)));  // no store at all
  ASSERT_TRUE(RegisterClass(store, *FindClass(CLSID_Tremmox), "/x/libtmApi.so"));
  EXPECT_TRUE(UnregisterClass(store, *FindClass(CLSID_Tremmox)));
  EXPECT_TRUE(UnregisterClass(store, *FindClass(CLSID_Tremmox)));  // nothing left

  ASSERT_TRUE(RegisterClass(store, *FindClass(CLSID_Tremmox), "/x/libtmApi.so"));
  const fs::path hive = dir_ / "HKEY_CLASSES_ROOT.reg";
  // Appending a line outside any section damages the hive while its earlier keys stay in the file.
  std::ofstream(hive, std::ios::app) << "garbage without a section\n";
  const auto damaged = fs::file_size(hive);
  // A damaged hive is told apart from a missing key: kDamaged, not kNotFound.
  EXPECT_EQ(DeleteKeyTree(store, {}, "Tremmox.Api"), RegistryError::kDamaged);
  EXPECT_FALSE(UnregisterClass(store, *FindClass(CLSID_Tremmox)));
  // Registration refuses the damaged store as well and must not rewrite the file, which the
  // unchanged size confirms.
  EXPECT_FALSE(RegisterClass(store, *FindClass(CLSID_Tremmox), "/y/libtmApi.so"));
  EXPECT_EQ(fs::file_size(hive), damaged);  // left as it was
}

}  // namespace
}  // namespace tremmox::api
