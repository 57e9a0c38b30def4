// A sound hive file written by the store, then damaged the ways files get
// damaged: cut short at every byte, one bit flipped at every byte, replaced
// by garbage, given the other hive's header, emptied. Each version is either
// read whole or refused, by readers and writers alike, with the line and
// column of its fault; and no attempt to change it alters one byte of it.
// A large sound store reads whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_store.h"

namespace tremmox::platform {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr Hive kLM = Hive::kLocalMachine;

// 1-based line of byte `offset`.
size_t LineOf(const std::string& text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// The line reported in "<file>:<line>:<column>: <what>", or 0.
size_t ReportedLine(const std::string& detail, const std::string& file) {
  if (detail.compare(0, file.size() + 1, file + ":") != 0) return 0;
  return std::strtoul(detail.c_str() + file.size() + 1, nullptr, 10);
}

class DamagedStore : public ::testing::Test {
 protected:
  TempDir dir_;
  RegistryStore store_{dir_.path()};
  const std::string file_ = (dir_.path() / "HKEY_LOCAL_MACHINE.reg").string();
  std::string sound_;

  void SetUp() override {
    ASSERT_EQ(store_.SetValue(kLM, "Software\\Korvane\\tmApi", "DebugInfo", "/tmp/tm.log"),
              RegistryError::kOk);
    ASSERT_EQ(store_.SetValue(kLM, "Software\\Korvane\\tmApi", "", "default"),
              RegistryError::kOk);
    ASSERT_EQ(store_.SetValue(kLM, "Software\\Other", "Quote", "a \"b\" \\ c"),
              RegistryError::kOk);
    sound_ = ReadFile(file_);
  }

  // Plants `text`, then: a read either succeeds or fails with kDamaged and a
  // position on a line in `lines` (any line when empty); then a change is
  // refused too, and leaves every byte. Returns whether the read succeeded.
  // (Changes of sound files are the other tests' business; each costs an
  // fsync, which hundreds of cases here would pay for nothing.)
  bool Probe(const std::string& text, const std::vector<size_t>& lines, const std::string& what) {
    SCOPED_TRACE(what);
    WriteFile(file_, text);
    std::vector<RegistryKeyInfo> keys;
    const RegistryError read = store_.ReadTree(kLM, "", true, &keys);
    const std::string detail = RegistryStore::LastErrorDetail();
    if (read == RegistryError::kOk) return true;
    const RegistryError write = store_.SetValue(kLM, "Probe", "", "x");
    EXPECT_EQ(read, RegistryError::kDamaged);
    const size_t line = ReportedLine(detail, file_);
    EXPECT_NE(line, 0u) << detail;
    if (!lines.empty()) {
      EXPECT_THAT(lines, ::testing::Contains(line)) << detail;
    }
    EXPECT_EQ(write, RegistryError::kDamaged);
    EXPECT_EQ(ReadFile(file_), text) << "a refused change altered the file";
    // Plain readers fail too: they do not take the damage for a missing value.
    EXPECT_EQ(store_.GetValue(kLM, "Software\\Korvane\\tmApi", "DebugInfo"), std::nullopt);
    EXPECT_EQ(ReportedLine(RegistryStore::LastErrorDetail(), file_), line);
    return false;
  }
};

TEST_F(DamagedStore, CutShortAtEveryByte) {
  for (size_t length = 0; length < sound_.size(); ++length) {
    const std::string cut = sound_.substr(0, length);
    const bool atLineEnd = length > 0 && sound_[length - 1] == '\n';
    // A cut inside a line is refused on that line; a cut at a line end
    // leaves a shorter file that is sound, and reads whole.
    const bool read = Probe(cut, {LineOf(sound_, length)}, "cut at " + std::to_string(length));
    EXPECT_EQ(read, atLineEnd) << "cut at " << length;
  }
}

TEST_F(DamagedStore, OneBitFlippedAtEveryByte) {
  int refused = 0;
  for (size_t at = 0; at < sound_.size(); ++at) {
    std::string flipped = sound_;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
    // Refused on the flipped byte's line (or the next, when a line end was
    // hit and two lines became one), or, a name or a digit changed into
    // another valid one, read whole.
    const size_t line = LineOf(sound_, at);
    refused += !Probe(flipped, {line, line + 1}, "flip at " + std::to_string(at));
  }
  EXPECT_GT(refused, 0);
}

TEST_F(DamagedStore, WholeFileFaults) {
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);
  std::string otherHeader = sound_;
  otherHeader.replace(otherHeader.find("HKEY_LOCAL_MACHINE"), 18, "HKEY_CLASSES_ROOT");
  const Case cases[] = {
      {"empty file", "", ":1:1: empty file"},
      {"binary garbage", garbage, ":1:1: expected the header"},
      {"the other hive's header", otherHeader, ":1:30: expected the header"},
      {"no header", sound_.substr(sound_.find('[')), ":1:1: expected the header"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Probe(c.text, {1}, c.what));
    store_.Check(kLM);
    EXPECT_THAT(RegistryStore::LastErrorDetail(), HasSubstr(c.reason)) << c.what;
  }
}

TEST_F(DamagedStore, ALargeSoundStoreReadsWhole) {
  // 50 MB: 100 keys of 32 values of 16000 bytes, written in the store's
  // format (writing them through the store would rewrite the file 3200 times).
  // Under ThreadSanitizer, which makes the parse some 50 times slower, 40
  // keys: 20 MB, still above the 16 MiB that older stores read as empty.
#ifdef __SANITIZE_THREAD__
  constexpr int kKeys = 40;
#else
  constexpr int kKeys = 100;
#endif
  constexpr int kValues = 32;
  const std::string data(16000, 'v');
  std::string text = "; Tremmox registry hive HKEY_LOCAL_MACHINE\n";
  for (int k = 0; k < kKeys; ++k) {
    text += "[HKEY_LOCAL_MACHINE\\Big\\K" + std::to_string(k) + "]\nLastWrite=" +
            std::to_string(k) + "\n";
    for (int v = 0; v < kValues; ++v) text += "\"v" + std::to_string(v) + "\"=\"" + data + "\"\n";
  }
  ASSERT_GT(text.size(), kKeys * 500'000u);
  WriteFile(file_, text);

  const auto start = std::chrono::steady_clock::now();
  std::vector<RegistryKeyInfo> keys;
  ASSERT_EQ(store_.ReadTree(kLM, "Big", true, &keys), RegistryError::kOk)
      << RegistryStore::LastErrorDetail();
  ASSERT_EQ(keys.size(), kKeys + 1u);
  for (int k = 0; k < kKeys; ++k) {
    ASSERT_EQ(keys[k + 1].values.size(), size_t{kValues});
    EXPECT_EQ(keys[k + 1].lastWriteTime, uint64_t(k));
  }
  EXPECT_EQ(keys[kKeys].values.back().data, data);
  EXPECT_EQ(ReadFile(file_), text);
  std::printf("read %zu bytes in %lld ms\n", text.size(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
}

}  // namespace
}  // namespace tremmox::platform
