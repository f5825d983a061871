// Kill the writer at random moments, hundreds of times: after every kill the file must be sound and
// hold one whole save, the last one acknowledged or the one after it, never a mix of two.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "backends/sqlite/sqlite_store.hpp"
#include "store/store_test_support.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Values = std::map<std::string, int32_t>;

// One run of the writer, its acknowledgements read from a pipe.
class Writer {
 public:
  Writer(const std::filesystem::path& file, const char* mode, int64_t first) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string firstText = std::to_string(first);
    const std::string fileText = file.string();
    char* argv[] = {const_cast<char*>(STARLANE_STORE_CRASH_CHILD), const_cast<char*>(fileText.c_str()),
                    const_cast<char*>(mode), const_cast<char*>(firstText.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, STARLANE_STORE_CRASH_CHILD, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + STARLANE_STORE_CRASH_CHILD);
  }
  ~Writer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Reads acknowledgements until `until`, or until the first one when `untilFirst`.
  void read(Clock::time_point until, bool untilFirst) {
    while (!(untilFirst && lastAck_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) return;
      if (!take()) return;  // the writer is gone
    }
  }
  // Kills the writer and reads what it said before it died; the exit status says how it ended.
  int killAndDrain() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    while (take()) {}
    return status;
  }
  std::optional<int64_t> lastAck() const { return lastAck_; }

 private:
  bool take() {
    char buf[512];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, size_t(n));
    for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
      lastAck_ = std::stoll(pending_.substr(0, nl));
    return true;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::optional<int64_t> lastAck_;
};

struct Mode {
  const char* name;
  int kills;
  // What generation g leaves in the store.
  Values (*expected)(int64_t g);
};

Values saveAllState(int64_t g) { return storetest::fullSet(g); }
Values alternateState(int64_t g) { return g % 2 == 1 ? Values{} : storetest::fullSet(g); }

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class CrashSafety : public ::testing::TestWithParam<Mode> {};

// How `found` relates to generation g's state: how many keys hold g's value.
std::string describe(const Values& found, int64_t g, const Mode& mode) {
  const Values want = mode.expected(g);
  int same = 0;
  for (const auto& [key, value] : found) same += want.count(key) && want.at(key) == value;
  return std::to_string(same) + " of " + std::to_string(found.size()) + " keys match generation " + std::to_string(g) +
         " (which has " + std::to_string(want.size()) + ")";
}

TEST_P(CrashSafety, EveryKillLeavesOneWholeSave) {
  const Mode& mode = GetParam();
  const storetest::TempDir dir;
  const auto file = dir / "progress.db";
  Log log;
  log.setEcho(false);
  {
    auto store = SqliteStore::open(file, log);
    for (const auto& [key, value] : storetest::fullSet(0)) store->set(key, value);
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int64_t durable = 0;  // the generation the file holds
  int unacknowledged = 0, beforeFirstAck = 0;
  for (int kill = 0; kill < mode.kills; ++kill) {
    Writer writer(file, mode.name, durable + 1);
    // Most kills land in the commit loop; one in four anywhere from the start, opening included.
    const bool anywhere = rng() % 4 == 0;
    if (!anywhere) writer.read(Clock::now() + std::chrono::seconds(10), true);
    const auto delay = std::chrono::microseconds(rng() % (anywhere ? 20000 : 4000));
    writer.read(Clock::now() + delay, false);
    const int status = writer.killAndDrain();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended on its own (status " << status << ") at kill " << kill;

    const int64_t acked = writer.lastAck().value_or(durable);
    ASSERT_TRUE(acked >= durable) << "acknowledged " << acked << " below " << durable;
    ASSERT_EQ(storetest::RawDb(file).column("PRAGMA integrity_check"), std::vector<std::string>{"ok"})
        << "at kill " << kill;
    const auto entries = SqliteStore::open(file, log)->entries();
    const Values found(entries.begin(), entries.end());
    if (found == mode.expected(acked)) {
      durable = acked;
    } else if (found == mode.expected(acked + 1)) {
      durable = acked + 1;
      ++unacknowledged;  // killed between the commit and its acknowledgement
    } else {
      FAIL() << "kill " << kill
             << " left neither the last acknowledged save nor the next: " << describe(found, acked, mode) << "; "
             << describe(found, acked + 1, mode);
    }
    beforeFirstAck += !writer.lastAck();
  }
  EXPECT_GT(durable, mode.kills / 2) << "the writer hardly got to write";
  std::cout << "[ info ] " << mode.name << ": " << mode.kills << " kills, " << durable << " commits survived, "
            << unacknowledged << " kills between a commit and its acknowledgement, " << beforeFirstAck
            << " before the first commit\n";
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashSafety,
                         ::testing::Values(Mode{"saveall", 250, saveAllState}, Mode{"alternate", 200, alternateState}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
