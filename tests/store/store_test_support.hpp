// Helpers for the store suites: a scratch folder, the game's 122 keys, raw SQLite access for
// building bad files and checking what is really on disk.
#pragma once
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/sqlite/sqlite_store.hpp"
#include "support/temp_dir.hpp"

namespace storetest {

using TempDir = testsupport::TempDir;

// A progress file in a scratch folder, opened afresh each time as a new process would open it.
struct ProgressFile {
  TempDir dir;
  Log log;
  ProgressFile() { log.setEcho(false); }
  std::unique_ptr<SqliteStore> open() { return SqliteStore::open(dir / "progress.db", log); }
};

// The stored keys in the game's order.
inline const std::vector<std::string>& gameKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k = {"starnumber", "Level"};
    for (int l = 1; l <= 3; ++l)
      for (int r = 1; r <= 10; ++r) {
        const std::string lr = std::to_string(l) + "Round" + std::to_string(r);
        k.push_back("StarsLevel" + lr);
        for (int s = 1; s <= 3; ++s) k.push_back("level" + lr + "StarBool" + std::to_string(s));
      }
    return k;
  }();
  return keys;
}

// A distinct value for every (generation, key) pair, negative ones included.
inline int32_t valueFor(int64_t generation, size_t keyIndex) {
  const uint32_t mixed = static_cast<uint32_t>(generation) * 2654435761u + static_cast<uint32_t>(keyIndex) * 40503u;
  return static_cast<int32_t>(mixed);
}

// A raw connection for arranging and inspecting files behind the store's back.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string msg = sqlite3_errmsg(db_);
      sqlite3_close_v2(db_);
      throw std::runtime_error("open " + file.string() + ": " + msg);
    }
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(sql + ": " + msg);
    }
  }
  // The first column of every row, as text.
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out.emplace_back(t ? t : "NULL");
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    return out;
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Transactions that reached the write-ahead log since it was last started afresh: each one ends
// in a frame whose header carries the database size after the commit (zero in other frames).
inline int walCommits(const std::filesystem::path& wal) {
  const std::string b = readBytes(wal);
  if (b.size() < 32) return 0;
  const auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
  };
  const size_t pageSize = be32(8);
  const uint32_t salt1 = be32(16), salt2 = be32(20);
  int commits = 0;
  // Frames left from before a restart of the log carry old salts and end the walk.
  for (size_t at = 32; at + 24 + pageSize <= b.size(); at += 24 + pageSize) {
    if (be32(at + 8) != salt1 || be32(at + 12) != salt2) break;
    if (be32(at + 4) != 0) ++commits;
  }
  return commits;
}

// Every game key holding its value of `generation`.
inline std::map<std::string, int32_t> fullSet(int64_t generation) {
  std::map<std::string, int32_t> m;
  const auto& keys = gameKeys();
  for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = valueFor(generation, i);
  return m;
}

// Runs `body` in a forked child with a mount namespace of its own, where a test may mount a tiny
// tmpfs or make a folder read-only without the rest of the machine seeing it. Returns what the
// body reports (empty: all was as expected), or nullopt when the machine allows no namespace.
inline std::optional<std::string> inMountNamespace(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      report = "\x01";
    } else {
      try {
        report = body();
      } catch (const std::exception& e) {
        report = std::string("exception: ") + e.what();
      }
    }
    size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return report + " (child died: status " + std::to_string(status) + ")";
  if (report == "\x01") return std::nullopt;
  return report;
}

// Mounts a tmpfs of `bytes` on `dir` (inside a mount namespace); false when refused.
inline bool mountTmpfs(const std::filesystem::path& dir, size_t bytes) {
  const std::string opts = "size=" + std::to_string(bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) == 0;
}

// Makes `dir` read-only by a bind mount over itself (inside a mount namespace). Root ignores file
// modes, so only the mount stops it writing.
inline bool bindReadOnly(const std::filesystem::path& dir) {
  return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Writes a filler file in `dir` until the device has no room left; returns the filler's path.
inline std::filesystem::path fillDevice(const std::filesystem::path& dir) {
  const std::filesystem::path filler = dir / "filler";
  FILE* f = fopen(filler.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + filler.string());
  const std::vector<char> block(512, 'x');
  setvbuf(f, nullptr, _IONBF, 0);
  while (fwrite(block.data(), 1, block.size(), f) == block.size()) {}
  fclose(f);
  return filler;
}

}  // namespace storetest
