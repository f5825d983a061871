// The settings store on a SQLite file: open-time checks, the one-query load and the buffered,
// one-transaction commit.
#include "platform/store/sqlite_store.hpp"

#include <sqlite3.h>

#include <string_view>

namespace {

constexpr int kSchemaVersion = 1;

using Kind = StoreOpenError::Kind;

// Corruption is the file's fault and the file can go; anything else is the device's.
Kind kindOf(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ? Kind::BadContents
                                                                                           : Kind::Unusable;
}

std::string describe(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return std::string(msg) + " (SQLite code " + std::to_string(rc) + ")";
}

[[noreturn]] void fail(Kind kind, const std::filesystem::path& file, const std::string& what) {
  throw StoreOpenError(kind, file.string() + " " + what);
}

[[noreturn]] void failWith(sqlite3* db, int rc, const std::filesystem::path& file, const std::string& doing) {
  fail(kindOf(rc), file, doing + ": " + describe(db, rc));
}

// Runs fixed SQL (never built from keys) during open; any error ends the open.
void execOrFail(sqlite3* db, SqlText sql, const std::filesystem::path& file, const std::string& doing) {
  const int rc = sqlite3_exec(db, sql.text, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) failWith(db, rc, file, doing);
}

// Steps a one-shot query during open, calling `row` for each result row.
template <typename RowFn>
void queryOrFail(sqlite3* db, SqlText sql, const std::filesystem::path& file, const std::string& doing,
                 RowFn&& row) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.text, -1, &raw, nullptr);
  if (rc != SQLITE_OK) failWith(db, rc, file, doing);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) row(raw);
  if (rc != SQLITE_DONE) failWith(db, rc, file, doing);
}

std::string columnText(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return text ? std::string(text) : std::string();
}

// A file: URI for `file`, with the characters that URIs give meaning to escaped.
std::string fileUri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(file).string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(c >> 4) & 0xf];
      uri += hex[c & 0xf];
    } else {
      uri += c;
    }
  }
  return uri;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

void checkIntegrity(sqlite3* db, const std::filesystem::path& file) {
  std::string first;
  queryOrFail(db, "PRAGMA quick_check", file, "cannot be read", [&](sqlite3_stmt* s) {
    if (first.empty()) first = columnText(s, 0);
  });
  if (first != "ok") fail(Kind::BadContents, file, "is corrupt: " + first);
}

// True when the settings table exists; a file holding other things but no settings table is not ours.
bool checkTables(sqlite3* db, const std::filesystem::path& file) {
  bool hasSettings = false;
  int others = 0;
  queryOrFail(db, "SELECT type, name FROM sqlite_master", file, "cannot be read", [&](sqlite3_stmt* s) {
    if (columnText(s, 0) == "table" && columnText(s, 1) == "settings") {
      hasSettings = true;
      return;
    }
    ++others;
  });
  if (!hasSettings && others > 0) fail(Kind::BadContents, file, "holds other tables but no settings table");
  return hasSettings;
}

void checkColumns(sqlite3* db, const std::filesystem::path& file) {
  struct Column {
    std::string name, type;
    bool notNull = false;
    int pk = 0;
  };
  std::vector<Column> cols;
  queryOrFail(db, "PRAGMA table_info(settings)", file, "cannot be read", [&](sqlite3_stmt* s) {
    cols.push_back({columnText(s, 1), columnText(s, 2), sqlite3_column_int(s, 3) != 0, sqlite3_column_int(s, 5)});
  });
  const bool ok = cols.size() == 2 && cols[0].name == "key" && equalsNoCase(cols[0].type, "TEXT") &&
                  cols[0].pk == 1 && cols[1].name == "value" && equalsNoCase(cols[1].type, "INTEGER") &&
                  cols[1].notNull && cols[1].pk == 0;
  if (!ok) fail(Kind::BadContents, file, "has a settings table with the wrong columns");
}

void checkVersion(sqlite3* db, const std::filesystem::path& file) {
  int version = 0;
  queryOrFail(db, "PRAGMA user_version", file, "cannot be read",
              [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
  // A newer game's file is not bad, just not ours to rewrite.
  if (version > kSchemaVersion)
    fail(Kind::Unusable, file, "was written by a newer version of the game (schema " + std::to_string(version) + ")");
}

void useWal(sqlite3* db, const std::filesystem::path& file) {
  std::string mode;
  queryOrFail(db, "PRAGMA journal_mode=WAL", file, "cannot be written",
              [&](sqlite3_stmt* s) { mode = columnText(s, 0); });
  if (!equalsNoCase(mode, "wal")) fail(Kind::Unusable, file, "cannot use a write-ahead log (journal mode " + mode + ")");
  execOrFail(db, "PRAGMA synchronous=FULL", file, "cannot be configured");
}

void createTable(sqlite3* db, const std::filesystem::path& file) {
  execOrFail(db,
             "BEGIN IMMEDIATE;"
             "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
             "PRAGMA user_version=1;"
             "COMMIT;",
             file, "cannot be written");
}

// The whole table in one query; every row must be a text key with a 32-bit integer value.
std::map<std::string, int32_t, std::less<>> readAll(sqlite3* db, const std::filesystem::path& file) {
  std::map<std::string, int32_t, std::less<>> values;
  queryOrFail(db, "SELECT key, value FROM settings", file, "cannot be read", [&](sqlite3_stmt* s) {
    const std::string key = columnText(s, 0);
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT)
      fail(Kind::BadContents, file, "holds a key that is not text");
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER)
      fail(Kind::BadContents, file, "holds " + columnText(s, 1).substr(0, 40) + " where an integer belongs (key \"" + key + "\")");
    const sqlite3_int64 v = sqlite3_column_int64(s, 1);
    if (v < INT32_MIN || v > INT32_MAX)
      fail(Kind::BadContents, file, "holds " + std::to_string(v) + ", beyond 32 bits (key \"" + key + "\")");
    values.emplace(key, static_cast<int32_t>(v));
  });
  return values;
}

// The checked settings table of a file already found sound; `hasTable` tells whether it has one
// (a file without it reads as empty).
std::map<std::string, int32_t, std::less<>> readTable(sqlite3* db, const std::filesystem::path& file, bool& hasTable) {
  hasTable = checkTables(db, file);
  if (!hasTable) return {};
  checkVersion(db, file);
  checkColumns(db, file);
  return readAll(db, file);
}

}  // namespace

void SqliteStore::DbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteStore::StmtFinalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& file, Log& log,
                                               const SqliteStoreOptions& options) {
  const int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) failWith(raw, rc, file, "cannot be opened");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 100);
  // Until the file is known good, closing must leave it and its log exactly as found.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // SQLite never sets the cap below the present size, so 1 means "no growth from here".
  if (options.noRoom) execOrFail(raw, "PRAGMA max_page_count=1", file, "cannot be configured");

  checkIntegrity(raw, file);
  if (sqlite3_db_readonly(raw, "main") == 1) fail(Kind::Unusable, file, "is read-only");
  bool hasTable = false;
  auto values = readTable(raw, file, hasTable);
  useWal(raw, file);
  if (!hasTable) createTable(raw, file);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return std::unique_ptr<SqliteStore>(new SqliteStore(file, std::move(db), std::move(values), log));
}

std::vector<std::pair<std::string, int32_t>> SqliteStore::readSaved(const std::filesystem::path& file) {
  try {
    return readSavedAs(file, file.string(), SQLITE_OPEN_READONLY);
  } catch (const StoreOpenError&) {
    // A write-ahead-log database needs its -shm index, which a read-only folder cannot hold.
    // With no log to miss, the file alone is the whole save and can be read as immutable.
    std::error_code ec;
    const auto wal = std::filesystem::path(file.string() + "-wal");
    if (std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0) throw;
    return readSavedAs(file, fileUri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  }
}

std::vector<std::pair<std::string, int32_t>> SqliteStore::readSavedAs(const std::filesystem::path& file,
                                                                      const std::string& name, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) failWith(raw, rc, file, "cannot be opened");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  checkIntegrity(raw, file);
  bool hasTable = false;
  const auto values = readTable(raw, file, hasTable);
  return {values.begin(), values.end()};
}

SqliteStore::SqliteStore(std::filesystem::path file, Db db, std::map<std::string, int32_t, std::less<>> values,
                         Log& log)
    : file_(std::move(file)), db_(std::move(db)), log_(log), values_(std::move(values)) {
  begin_ = prepare("BEGIN IMMEDIATE");
  commit_ = prepare("COMMIT");
  rollback_ = prepare("ROLLBACK");
  upsert_ = prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  delete_ = prepare("DELETE FROM settings WHERE key = ?1");
}

SqliteStore::~SqliteStore() { commit(); }

SqliteStore::Stmt SqliteStore::prepare(SqlText sql) const {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db_.get(), sql.text, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) fail(kindOf(rc), file_, "cannot be used: " + describe(db_.get(), rc));
  return Stmt(raw);
}

void SqliteStore::set(std::string_view key, int32_t value) {
  const auto it = values_.find(key);
  // Equal to the map means already durable or already buffered: nothing to write.
  if (it != values_.end() && it->second == value) return;
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
  pending_.insert_or_assign(std::string(key), value);
}

int32_t SqliteStore::get(std::string_view key, int32_t def) const {
  const auto it = values_.find(key);
  return it == values_.end() ? def : it->second;
}

void SqliteStore::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  pending_.insert_or_assign(std::string(key), std::nullopt);
}

void SqliteStore::commit() {
  if (pending_.empty()) return;
  std::string error;
  const bool ok = run(begin_.get(), error) && writePending(error) && run(commit_.get(), error);
  if (ok) {
    pending_.clear();
    if (failing_) log_.info("progress saved to " + file_.string() + " again");
    failing_ = false;
    return;
  }
  rollback();
  // Once per run of failures: the engine retries every frame and the log must stay readable.
  if (!failing_)
    log_.error("could not save progress to " + file_.string() + ": " + error + "; " +
               std::to_string(pending_.size()) + " changes kept and retried at the next commit");
  failing_ = true;
}

bool SqliteStore::writePending(std::string& error) {
  for (const auto& [key, value] : pending_) {
    sqlite3_stmt* const stmt = value ? upsert_.get() : delete_.get();
    // The key outlives the step, so SQLite need not copy it.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) sqlite3_bind_int(stmt, 2, *value);
    if (!run(stmt, error)) return false;
  }
  return true;
}

bool SqliteStore::run(sqlite3_stmt* stmt, std::string& error) {
  const int rc = sqlite3_step(stmt);
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (!ok) error = describe(db_.get(), rc);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

void SqliteStore::rollback() {
  if (sqlite3_get_autocommit(db_.get())) return;  // SQLite already rolled back
  std::string ignored;
  run(rollback_.get(), ignored);
}

void SqliteStore::setNoRoom(bool noRoom) {
  execOrFail(db_.get(), noRoom ? SqlText("PRAGMA max_page_count=1") : SqlText("PRAGMA max_page_count=2147483647"),
             file_, "cannot be configured");
}

int SqliteStore::synchronousLevel() const {
  int level = -1;
  queryOrFail(db_.get(), "PRAGMA synchronous", file_, "cannot be read",
              [&](sqlite3_stmt* s) { level = sqlite3_column_int(s, 0); });
  return level;
}

std::vector<std::pair<std::string, int32_t>> SqliteStore::entries() const { return {values_.begin(), values_.end()}; }
