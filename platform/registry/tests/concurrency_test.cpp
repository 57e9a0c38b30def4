// Threads and processes that change the same hive at the same moment must
// never lose each other's changes: each change is a read-modify-write of the
// whole file, so a missing lock would drop keys here.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_store.h"

namespace tremmox::platform {
namespace {

constexpr Hive kLM = Hive::kLocalMachine;
constexpr int kKeysPerWriter = 25;

// Adds this writer's keys, and one value per key to a key all writers share.
bool AddKeys(RegistryStore& store, const std::string& writer) {
  bool ok = true;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    const std::string name = writer + "_" + std::to_string(i);
    ok &= store.SetValue(kLM, "Race\\" + name, "", name) == RegistryError::kOk;
    ok &= store.SetValue(kLM, "Race\\Shared", name, name) == RegistryError::kOk;
  }
  return ok;
}

TEST(RegistryConcurrency, ThreadsAndProcessesLoseNoChange) {
  testing::TempDir dir;
  const int kProcesses = 3;
  const int kThreads = 4;

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore store(dir.path());
      _exit(AddKeys(store, "process" + std::to_string(p)) ? 0 : 1);
    }
    children.push_back(pid);
  }

  RegistryStore shared(dir.path());
  std::vector<std::thread> threads;
  std::vector<char> results(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads share one store object, half have their own.
      RegistryStore own(dir.path());
      results[t] = AddKeys(t % 2 == 0 ? shared : own, "thread" + std::to_string(t));
    });
  }
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(results[t]) << "thread " << t;

  std::vector<std::string> writers;
  for (int p = 0; p < kProcesses; ++p) writers.push_back("process" + std::to_string(p));
  for (int t = 0; t < kThreads; ++t) writers.push_back("thread" + std::to_string(t));
  const RegistryStore reader(dir.path());
  for (const std::string& writer : writers) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      const std::string name = writer + "_" + std::to_string(i);
      EXPECT_EQ(reader.GetValue(kLM, "Race\\" + name, ""), name);
      EXPECT_EQ(reader.GetValue(kLM, "Race\\Shared", name), name);
    }
  }
  const size_t writerCount = writers.size();
  EXPECT_EQ(reader.ListSubkeys(kLM, "Race").size(), writerCount * kKeysPerWriter + 1);
  EXPECT_EQ(reader.ListValues(kLM, "Race\\Shared").size(), writerCount * kKeysPerWriter);
  // No temporary file was left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(RegistryConcurrency, TwoProcessesAddingAThousandValuesEachLoseNone) {
  testing::TempDir dir;
  // Every change reads and rewrites the whole file, so the run grows with
  // the square of the count: ThreadSanitizer makes that some 40 times
  // slower (150 s for 1000), and there 250 values each (still hundreds of
  // interleaved rewrites) keep the run within its budget.
#ifdef __SANITIZE_THREAD__
  constexpr int kValues = 250;
#else
  constexpr int kValues = 1000;
#endif
  std::vector<pid_t> children;
  for (const char* writer : {"left", "right"}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore store(dir.path());
      bool ok = true;
      for (int i = 0; i < kValues; ++i) {
        const std::string name = std::string(writer) + std::to_string(i);
        ok &= store.SetValue(kLM, "Both", name, name) == RegistryError::kOk;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const RegistryStore reader(dir.path());
  const auto values = reader.ListValues(kLM, "Both");
  EXPECT_EQ(values.size(), 2u * kValues);
  for (const char* writer : {"left", "right"}) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = std::string(writer) + std::to_string(i);
      EXPECT_EQ(reader.GetValue(kLM, "Both", name), name);
    }
  }
}

TEST(RegistryConcurrency, ReadersSeeWholeVersionsWhileAWriterWorks) {
  testing::TempDir dir;
  RegistryStore writer(dir.path());
  ASSERT_EQ(writer.SetValue(kLM, "Pair", "a", "0"), RegistryError::kOk);
  ASSERT_EQ(writer.SetValue(kLM, "Pair", "b", "0"), RegistryError::kOk);
  std::thread reader([&] {
    const RegistryStore store(dir.path());
    for (int i = 0; i < 200; ++i) {
      // Every version of the file holds the key with both values.
      const auto values = store.ListValues(kLM, "Pair");
      ASSERT_EQ(values.size(), 2u) << "read " << i;
    }
  });
  for (int i = 1; i <= 100; ++i) {
    ASSERT_EQ(writer.SetValue(kLM, "Pair", i % 2 ? "a" : "b", std::to_string(i)),
              RegistryError::kOk);
  }
  reader.join();
}

}  // namespace
}  // namespace tremmox::platform
