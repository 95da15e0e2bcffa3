#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "crash_contents.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

namespace vd::store::test {
namespace {

// A writer killed at any moment leaves no file or one that holds one whole content it saved.
TEST(StoreCrash, KilledWriterNeverLeavesACutOffFile) {
  TempDir dir;
  const auto contents = crash_contents();
  const std::string path = dir / "crash.json";
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 60000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int found = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(VD_STORE_CRASH_WRITER, VD_STORE_CRASH_WRITER, dir.path().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with status " << WEXITSTATUS(status);

    auto text = read_file(path);
    if (!text) continue;
    ++found;
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    ASSERT_TRUE(parsed == contents[0] || parsed == contents[1])
        << "round " << round << ": " << text->size() << " bytes, starting " << text->substr(0, 80);
  }
  // Not checks: both depend on the machine's speed. Each temporary file left behind is a kill inside a write.
  int cut_writes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename() != "crash.json") ++cut_writes;
  }
  std::printf("file present after %d of 40 kills; %d kills landed inside a write\n", found, cut_writes);

  // Opening the store again removes what the cut writes left.
  Store reopened(path, AutoSave(), nullptr);
  reopened.read_at_open();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "crash.json");
  }
}

}  // namespace
}  // namespace vd::store::test
