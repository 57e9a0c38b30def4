// A registry store in a fresh temporary directory, removed with everything
// in it when the fixture ends. Tests never touch the user's real store.
#ifndef TREMMOX_PLATFORM_REGISTRY_TESTS_TEMP_STORE_H
#define TREMMOX_PLATFORM_REGISTRY_TESTS_TEMP_STORE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tremmox::platform::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for looking at and planting hive files.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view text);

}  // namespace tremmox::platform::testing

#endif  // TREMMOX_PLATFORM_REGISTRY_TESTS_TEMP_STORE_H
