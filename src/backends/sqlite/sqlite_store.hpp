// The settings store on a SQLite file: the whole table lives in memory, changes are buffered and
// each commit writes them in one transaction, so a crash never leaves half a save on the device.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/store/settings_store.hpp"

struct sqlite3;
struct sqlite3_stmt;

// Why a database could not be opened. BadContents: the file holds something other than our
// table, is damaged, or is not a plain file (set it aside and start afresh). Unusable: the device
// refuses it (keep the file).
class StoreOpenError : public std::runtime_error {
 public:
  enum class Kind { BadContents, Unusable };
  StoreOpenError(Kind kind, const std::string& what, bool foreignLog = false)
      : std::runtime_error(what), kind(kind), foreignLog(foreignLog) {}
  Kind kind;
  // The database is sound but its -wal was written by another one: only the file alone is ours.
  bool foreignLog;
};

// How the store is opened: which keys a damaged file may give back, and test hooks standing in
// for a read-only device and a full disk.
struct SqliteStoreOptions {
  // The keys the game stores. A damaged file gives back only these (empty: any key that reads), since
  // a damaged row can still read with a mangled key, which must not join the fresh store. The store
  // also keeps room for each, so that saving them, the first time too, allocates nothing.
  std::vector<std::string> salvageKeys;
  bool readOnly = false;
  // The file may not grow past the size it has when opened (a new file: past empty).
  bool noRoom = false;
};

// SQL the store runs. Only a string literal makes one, so no runtime text (a key, a number) can
// ever be spliced into a statement: values travel as bound parameters.
struct SqlText {
  template <size_t N>
  consteval SqlText(const char (&literal)[N]) : text(literal) {}
  const char* text;
};

class SqliteStore : public SettingsStore {
 public:
  // Opens or creates the database at `file`, checks it and reads the whole table; throws
  // StoreOpenError. `log` must outlive the store.
  static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, Log& log,
                                           const SqliteStoreOptions& options);
  static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, Log& log) {
    return open(file, log, SqliteStoreOptions{});
  }
  // The saved values of a file that cannot be written to, read without changing it; throws
  // StoreOpenError when it cannot be read or is not ours.
  static std::vector<std::pair<std::string, int32_t>> readSaved(const std::filesystem::path& file);
  // Every saved value that can still be read from a damaged database (set aside, not in use):
  // rows are read one by one, and the first valid value of a key is kept. `withLog` false reads
  // the file alone, leaving out its -wal (one that belongs to another database).
  static std::map<std::string, int32_t, std::less<>> salvage(const std::filesystem::path& file, bool withLog);
  // The same for the preferences table.
  static std::map<std::string, int32_t, std::less<>> salvagePreferences(const std::filesystem::path& file,
                                                                        bool withLog);
  // Both tables of a file that cannot be written to, read as readSaved reads them.
  struct Saved {
    std::map<std::string, int32_t, std::less<>> settings;
    std::map<std::string, int32_t, std::less<>> preferences;
  };
  static Saved readSavedTables(const std::filesystem::path& file);
  // What an open read from the file.
  struct Loaded {
    std::map<std::string, int32_t, std::less<>> values;
    std::vector<std::string> ignored;
    std::map<std::string, int32_t, std::less<>> prefs;
    std::vector<std::string> ignoredPrefs;
    bool prefsTableReplaced = false;
  };
  // Commits whatever is still buffered, so a normal shutdown loses nothing.
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  void set(std::string_view key, int32_t value) override;
  int32_t get(std::string_view key, int32_t def) const override;
  void remove(std::string_view key) override;
  // One transaction for everything buffered; on failure the changes stay buffered for the next.
  void commit() override;
  bool persistent() const override { return true; }
  std::vector<std::pair<std::string, int32_t>> entries() const override;
  std::optional<int32_t> preference(std::string_view key) const override;
  void setPreference(std::string_view key, int32_t value) override;
  std::map<std::string, int32_t, std::less<>> preferences() const override { return prefs_; }
  std::vector<std::string> unreadablePreferences() const override { return ignoredPrefs_; }

  const std::filesystem::path& file() const { return file_; }
  // Changes buffered since the last successful commit (progress and preferences).
  size_t pendingCount() const { return pending_.size() + prefPending_.size(); }
  bool lastCommitFailed() const { return failing_; }
  // The last commit failed because the file is damaged (not for lack of room or a refusing device).
  bool lastCommitFoundDamage() const { return failing_ && damaged_; }
  // The last commit failed because the device is full.
  bool lastCommitFoundNoRoom() const { return failing_ && noRoom_; }
  // Keys whose stored value was not a 32-bit integer: left out at open, as if absent.
  const std::vector<std::string>& ignoredKeys() const { return ignored_; }
  // Forgets the buffered changes so that closing writes nothing (the file is being replaced).
  void abandon() {
    pending_.clear();
    prefPending_.clear();
  }
  // A stand-in for a full disk in tests: true stops the file growing past its present size,
  // false lifts the cap.
  void setNoRoom(bool noRoom);
  // The connection's PRAGMA synchronous (2 is FULL), read back from SQLite itself.
  int synchronousLevel() const;

 private:
  struct DbClose {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const;
  };
  using Db = std::unique_ptr<sqlite3, DbClose>;
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

  SqliteStore(std::filesystem::path file, Db db, Loaded loaded, Log& log);
  using Values = std::map<std::string, int32_t, std::less<>>;
  using Pending = std::map<std::string, std::optional<int32_t>, std::less<>>;
  // Room for the keys the game stores: map nodes for the keys not saved yet and for the buffered
  // changes, and one throwaway transaction that writes every key, so that SQLite's pool holds the
  // pages and buffers a save needs. Nothing of it reaches the file.
  void keepRoomFor(const std::vector<std::string>& keys);
  void buffer(std::string_view key, std::optional<int32_t> value);
  static Saved readSavedAs(const std::filesystem::path& file, const std::string& name, int flags);
  static std::map<std::string, int32_t, std::less<>> salvageTable(const std::filesystem::path& file, bool withLog,
                                                                  bool prefs);
  Stmt prepare(SqlText sql) const;
  // Writes the buffered changes inside an open transaction; false with `error` set on failure.
  bool writePending(std::string& error);
  bool run(sqlite3_stmt* stmt, std::string& error);
  int lastRc_ = 0;
  void rollback();

  std::filesystem::path file_;
  Db db_;
  Log& log_;
  Stmt begin_;
  Stmt commit_;
  Stmt rollback_;
  Stmt upsert_;
  Stmt delete_;
  std::map<std::string, int32_t, std::less<>> values_;
  // Key -> new value, or nullopt for a removal; the last change to a key wins.
  std::map<std::string, std::optional<int32_t>, std::less<>> pending_;
  // Nodes kept for reuse: the buffered changes' after a commit, and the keys not yet saved.
  std::vector<Pending::node_type> sparePending_;
  std::vector<Values::node_type> spareValues_;
  std::vector<std::string> ignored_;
  std::map<std::string, int32_t, std::less<>> prefs_;
  std::map<std::string, int32_t, std::less<>> prefPending_;
  std::vector<std::string> ignoredPrefs_;
  Stmt upsertPref_;
  Stmt touchOwner_;
  bool failing_ = false;
  bool damaged_ = false;
  bool noRoom_ = false;
};
