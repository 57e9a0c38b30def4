/*
 * Tests EnsureRuntimeDir in a fresh parent folder for each test, saving XDG_RUNTIME_DIR first and
 * restoring it afterwards. A variable already set is left alone. When it is unset or empty, the
 * folder tremmox-runtime-<uid> is made, or reused, with mode 0700. A wider-mode folder, or a file
 * of that name, is refused with the path in the error and the variable left unset.
 */
#include "platform/desktop/runtime_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tremmox::platform {
namespace {

namespace fs = std::filesystem;

// XDG_RUNTIME_DIR as the test sets it, restored afterwards; a private parent
// folder for the runtime folder.
class RuntimeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = getenv("XDG_RUNTIME_DIR")) saved_ = value;
    std::string pattern = (fs::temp_directory_path() / "runtime-dir-XXXXXX").string();
    parent_ = mkdtemp(pattern.data());
    // The exact path EnsureRuntimeDir builds under the given parent.
    expected_ = parent_ / ("tremmox-runtime-" + std::to_string(getuid()));
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(parent_);
  }
  static std::string Env() {
    const char* value = getenv("XDG_RUNTIME_DIR");
    return value != nullptr ? value : "(unset)";
  }

  std::optional<std::string> saved_;
  fs::path parent_;
  fs::path expected_;
};

TEST_F(RuntimeDir, MakesAPrivateFolderOnlyWhenNoneIsSet) {
  std::string error;
  // With the variable already set, no folder may be made and the value must stay as it is.
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  ASSERT_TRUE(EnsureRuntimeDir(&error, parent_.string()));
  EXPECT_EQ(Env(), "/run/user/4242");
  EXPECT_FALSE(fs::exists(expected_));

  // The unset round makes the folder. The empty round counts as unset too, and it reuses that
  // folder instead of failing on EEXIST.
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "set but empty" : "unset");
    if (empty) {
      setenv("XDG_RUNTIME_DIR", "", 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    // The second round finds the folder of the first and takes it.
    ASSERT_TRUE(EnsureRuntimeDir(&error, parent_.string())) << error;
    EXPECT_EQ(Env(), expected_.string());
    struct stat st {};
    ASSERT_EQ(stat(expected_.c_str(), &st), 0);
    // The 07777 mask drops the file-type bits, so only permission bits are compared.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

TEST_F(RuntimeDir, RefusesAFolderOthersCanEnterOrAFileInItsPlace) {
  struct Case {
    const char* name;
    bool file;
    mode_t mode;
  };
  for (const Case& c : {Case{"open folder", false, 0755}, Case{"a file", true, 0600}}) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing where the runtime folder goes.
    fs::remove_all(expected_);
    if (c.file) {
      FILE* f = fopen(expected_.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fclose(f);
    } else {
      fs::create_directory(expected_);
    }
    // chmod after creating, so the umask cannot change the mode under test.
    chmod(expected_.c_str(), c.mode);
    unsetenv("XDG_RUNTIME_DIR");
    std::string error;
    EXPECT_FALSE(EnsureRuntimeDir(&error, parent_.string()));
    EXPECT_NE(error.find(expected_.string()), std::string::npos) << error;
    // A refusal must leave the variable unset, not half set.
    EXPECT_EQ(Env(), "(unset)");
  }
}

}  // namespace
}  // namespace tremmox::platform
