// The progress store the game runs on: the SQLite store, or memory when that cannot be used, and
// what the player must be told about it. A commit that finds the file damaged sets the file aside
// and writes everything held in memory to a fresh file in the same frame; one that finds the device
// full keeps its changes and retries at every commit.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "backends/sqlite/sqlite_store.hpp"
#include "platform/log.hpp"
#include "platform/store/memory_store.hpp"

class GuardedStore : public SettingsStore {
 public:
  // On a working file. `lockFd` (or -1) is the folder's lock, held until the store closes.
  GuardedStore(std::unique_ptr<SqliteStore> sqlite, Log& log, SqliteStoreOptions options, int lockFd);
  // On memory, starting from `saved` and `savedPrefs` (what could be read of the file), saving nothing.
  GuardedStore(const std::map<std::string, int32_t, std::less<>>& saved, Log& log, int lockFd,
               const std::map<std::string, int32_t, std::less<>>& savedPrefs = {});
  ~GuardedStore() override;
  GuardedStore(const GuardedStore&) = delete;
  GuardedStore& operator=(const GuardedStore&) = delete;

  void set(std::string_view key, int32_t value) override;
  int32_t get(std::string_view key, int32_t def) const override;
  void remove(std::string_view key) override;
  void commit() override;
  bool persistent() const override { return sqlite_ != nullptr; }
  std::vector<std::pair<std::string, int32_t>> entries() const override;
  std::optional<int32_t> preference(std::string_view key) const override;
  void setPreference(std::string_view key, int32_t value) override;
  std::map<std::string, int32_t, std::less<>> preferences() const override;
  std::vector<std::string> unreadablePreferences() const override;
  const std::string& notice() const override { return notice_; }
  size_t unsavedCount() const override;

  // What happened at open, for the notice ("set aside", "cannot be saved", "in use").
  void setOpenNotice(std::string text) {
    openNotice_ = std::move(text);
    refreshNotice();
  }
  // The SQLite store underneath, or null on memory (tests).
  SqliteStore* sqlite() const { return sqlite_.get(); }

 private:
  void replaceDamagedFile();
  // Rebuilds the notice; only when something changed, so reading it every frame costs nothing.
  void refreshNotice();

  std::unique_ptr<SqliteStore> sqlite_;
  MemoryStore memory_;
  // On memory: the values as read at open, to tell what this run changed.
  std::map<std::string, int32_t, std::less<>> saved_;
  std::map<std::string, int32_t, std::less<>> savedPrefs_;
  Log& log_;
  SqliteStoreOptions options_;
  int lockFd_ = -1;
  std::string openNotice_;
  std::string notice_;
};

// Moves a database and its companions (-wal, -shm, -journal) aside as one, under
// <file>.corrupt-YYYYMMDD-HHMMSS; on failure those already moved go back. Returns the new name of
// the database, or empty with `error` set.
std::filesystem::path setAsideWithCompanions(const std::filesystem::path& file, std::string& error);

// Ignored keys as the player may read them: "Level" or "Level, starnumber and 2 more".
std::string namedKeys(const std::vector<std::string>& keys);
