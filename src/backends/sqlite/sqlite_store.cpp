// The settings store on a SQLite file: open-time checks, the one-query load and the buffered,
// one-transaction commit.
#include "backends/sqlite/sqlite_store.hpp"

#include "backends/sqlite/sqlite_pool.hpp"

#include "platform/errors.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string_view>

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kMaxPlausibleSchema = 100;
// Below this a non-empty file cannot be a database: SQLite's smallest page.
constexpr long kMinDatabaseBytes = 512;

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
void queryOrFail(sqlite3* db, SqlText sql, const std::filesystem::path& file, const std::string& doing, RowFn&& row) {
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
  // The full check, not the quick one: only it compares each index with its table, and a key index
  // out of step with the rows makes every later save fail.
  queryOrFail(db, "PRAGMA integrity_check", file, "cannot be read", [&](sqlite3_stmt* s) {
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

// Whether a table's columns are exactly (key TEXT PRIMARY KEY, value INTEGER NOT NULL).
bool keyValueColumns(sqlite3* db, SqlText tableInfo, const std::filesystem::path& file) {
  struct Column {
    std::string name, type;
    bool notNull = false;
    int pk = 0;
  };
  std::vector<Column> cols;
  queryOrFail(db, tableInfo, file, "cannot be read", [&](sqlite3_stmt* s) {
    cols.push_back({columnText(s, 1), columnText(s, 2), sqlite3_column_int(s, 3) != 0, sqlite3_column_int(s, 5)});
  });
  const bool ok = cols.size() == 2 && cols[0].name == "key" && equalsNoCase(cols[0].type, "TEXT") && cols[0].pk == 1 &&
                  cols[1].name == "value" && equalsNoCase(cols[1].type, "INTEGER") && cols[1].notNull &&
                  cols[1].pk == 0;
  return ok;
}

void checkColumns(sqlite3* db, const std::filesystem::path& file) {
  if (!keyValueColumns(db, "PRAGMA table_info(settings)", file))
    fail(Kind::BadContents, file, "has a settings table with the wrong columns");
}

enum class PrefsTable { Missing, Sound, WrongShape };

// The preferences table beside the settings. Every preference has a default, so a table of the
// wrong shape is replaced at open rather than costing the progress beside it.
PrefsTable prefsTableOf(sqlite3* db, const std::filesystem::path& file) {
  bool found = false;
  queryOrFail(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'preferences'", file, "cannot be read",
              [&](sqlite3_stmt*) { found = true; });
  if (!found) return PrefsTable::Missing;
  return keyValueColumns(db, "PRAGMA table_info(preferences)", file) ? PrefsTable::Sound : PrefsTable::WrongShape;
}

void ensurePrefsTable(sqlite3* db, const std::filesystem::path& file, PrefsTable found) {
  if (found == PrefsTable::Sound) return;
  if (found == PrefsTable::WrongShape)
    execOrFail(db,
               "BEGIN IMMEDIATE;"
               "DROP TABLE preferences;"
               "CREATE TABLE preferences(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
               "COMMIT;",
               file, "cannot be written");
  else
    execOrFail(db, "CREATE TABLE preferences(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", file, "cannot be written");
}

void checkVersion(sqlite3* db, const std::filesystem::path& file) {
  int version = 0;
  queryOrFail(db, "PRAGMA user_version", file, "cannot be read",
              [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
  // A newer game's file is not bad, just not ours to rewrite; but no game will ever count its
  // schemas past a small number, so a wild one is a damaged header.
  if (version > kSchemaVersion && version <= kMaxPlausibleSchema)
    fail(Kind::Unusable, file, "was written by a newer version of the game (schema " + std::to_string(version) + ")");
  if (version < 0 || version > kSchemaVersion)
    fail(Kind::BadContents, file,
         "is damaged: its header holds the impossible schema number " + std::to_string(version));
}

void useWal(sqlite3* db, const std::filesystem::path& file) {
  std::string mode;
  queryOrFail(db, "PRAGMA journal_mode=WAL", file, "cannot be written",
              [&](sqlite3_stmt* s) { mode = columnText(s, 0); });
  if (!equalsNoCase(mode, "wal"))
    fail(Kind::Unusable, file, "cannot use a write-ahead log (journal mode " + mode + ")");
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

// The database's own random number, written again by every commit, so that a -wal found beside
// it at the next open can be told to be its own log or another database's.
std::optional<int64_t> ownerOf(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id FROM store_owner", -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  std::optional<int64_t> id;
  if (sqlite3_step(raw) == SQLITE_ROW) id = sqlite3_column_int64(raw, 0);
  sqlite3_finalize(raw);
  return id;
}

void ensureOwner(sqlite3* db, const std::filesystem::path& file) {
  if (ownerOf(db)) return;
  execOrFail(db,
             "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS store_owner(id INTEGER NOT NULL, commits INTEGER NOT NULL)",
             file, "cannot be written");
  std::random_device rd;
  const int64_t id = (int64_t(rd()) << 31) ^ int64_t(rd()) ^ 1;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "INSERT INTO store_owner(id, commits) VALUES(?1, 0)", -1, &raw, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(raw, 1, id);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(raw);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    failWith(db, rc, file, "cannot be written");
  }
  rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    failWith(db, rc, file, "cannot be written");
  }
}

// A key as it may be shown: control bytes as \xNN, and cut short.
std::string shownKey(const std::string& key) { return printableText(key.substr(0, 60)); }

std::optional<int32_t> int32Value(sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return std::nullopt;
  const sqlite3_int64 v = sqlite3_column_int64(s, col);
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

struct FileFacts {
  bool exists = false;
  long size = 0;
};

// Only a plain file is ours to open: a link may lead out of the data folder, and a FIFO or a
// device would block or never end.
FileFacts checkPlain(const std::filesystem::path& path, bool isDatabase) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    fail(Kind::Unusable, path, std::string("cannot be examined: ") + std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) fail(Kind::BadContents, path, "is a symbolic link, not a plain file in the data folder");
  if (!S_ISREG(st.st_mode)) fail(Kind::BadContents, path, "is not a regular file");
  if (isDatabase && st.st_size > 0 && st.st_size < kMinDatabaseBytes)
    fail(Kind::BadContents, path, "is too small to be a database (" + std::to_string(st.st_size) + " bytes)");
  return {true, static_cast<long>(st.st_size)};
}

std::string readPrefix(const std::filesystem::path& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

uint32_t be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// What the file's own header says, before SQLite sees it: damage there must read as damage, not as
// "read-only" or "unsupported file format", which would keep a broken file for ever.
void checkHeader(const std::filesystem::path& file, long size) {
  if (size == 0) return;
  const std::string h = readPrefix(file, 100);
  if (h.size() < 100 || h.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0)
    fail(Kind::BadContents, file, "is not a database (its header is not SQLite's)");
  const auto damaged = [&](const std::string& what) {
    fail(Kind::BadContents, file, "is damaged: its header " + what);
  };
  uint32_t pageSize = be(h, 16, 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) damaged("holds an impossible page size");
  const auto w = static_cast<uint8_t>(h[18]), r = static_cast<uint8_t>(h[19]);
  if (w < 1 || w > 2 || r < 1 || r > 2) damaged("holds impossible format versions");
  if (static_cast<uint8_t>(h[21]) != 64 || static_cast<uint8_t>(h[22]) != 32 || static_cast<uint8_t>(h[23]) != 32)
    damaged("holds impossible payload fractions");
  if (static_cast<uint8_t>(h[20]) > 32) damaged("reserves an impossible amount of each page");
  const uint32_t schemaFormat = be(h, 44, 4);
  if (schemaFormat > 4) damaged("holds an impossible schema format");
  const uint32_t encoding = be(h, 56, 4);
  if (encoding > 3) damaged("holds an impossible text encoding");
  for (size_t i = 72; i < 92; ++i)
    if (h[i] != 0) damaged("holds bytes where SQLite keeps zeros");
  if (size % static_cast<long>(pageSize) != 0)
    fail(Kind::BadContents, file,
         "is damaged: its size (" + std::to_string(size) + " bytes) is not a whole number of pages");
}

// A database image opened in memory, read-only, apart from any -wal or -shm: the file alone.
struct Image {
  sqlite3* db = nullptr;
  ~Image() { sqlite3_close_v2(db); }
};

bool openImage(const std::filesystem::path& file, Image& image) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < static_cast<size_t>(kMinDatabaseBytes)) return false;
  sqlite_pool::install();
  if (sqlite3_open_v2(":memory:", &image.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
  if (!buf) return false;
  std::memcpy(buf, bytes.data(), bytes.size());
  // A log-mode header would send SQLite looking for the log; the image alone is what is wanted.
  buf[18] = buf[19] = 1;
  const auto n = static_cast<sqlite3_int64>(bytes.size());
  return sqlite3_deserialize(image.db, "main", buf, n, n,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK;
}

// Checks that a non-empty -wal beside the database is the database's own: its replay must leave
// the same owner number that the file alone holds. Files from before owner numbers pass.
void checkLogOwner(sqlite3* db, const std::filesystem::path& file) {
  struct stat st {};
  const std::string wal = file.string() + "-wal";
  if (lstat(wal.c_str(), &st) != 0 || st.st_size == 0) return;
  Image alone;
  if (!openImage(file, alone)) return;
  const auto ownerAlone = ownerOf(alone.db);
  if (!ownerAlone) return;
  if (ownerOf(db) != ownerAlone)
    throw StoreOpenError(Kind::BadContents,
                         file.string() + " has a write-ahead log (" + std::filesystem::path(wal).filename().string() +
                             ") written by another database",
                         true);
}

// Whether the folder takes a new file and its bytes: when it does, a file in it that "cannot be
// written" is damaged, not on a refusing device.
bool folderTakesWrites(const std::filesystem::path& dir) {
  std::string name = (dir / ".progress-probe-XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  const char block[512] = {};
  const bool ok = write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block) && fsync(fd) == 0;
  close(fd);
  unlink(name.c_str());
  return ok;
}

// Adds every row of `settings` that reads to `out`, keeping a key's first valid value: a scan in
// row order until it breaks, then each row looked up on its own, so one bad page loses only its rows.
// `all`, `lastRow` and `byRow` read one table: all its rows, its last rowid, and the row of ?1.
void harvest(sqlite3* db, std::map<std::string, int32_t, std::less<>>& out, SqlText all, SqlText lastRow,
             SqlText byRow) {
  // Lets a file cut shorter than its header says still open: the pages that are there can be read.
  sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
  const auto take = [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return;
    if (const auto v = int32Value(s, 1)) out.emplace(columnText(s, 0), *v);
  };
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, all.text, -1, &s, nullptr) == SQLITE_OK)
    while (sqlite3_step(s) == SQLITE_ROW) take(s);
  sqlite3_finalize(s);
  s = nullptr;
  sqlite3_int64 last = 4096;
  if (sqlite3_prepare_v2(db, lastRow.text, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
      sqlite3_column_type(s, 0) == SQLITE_INTEGER)
    last = std::max<sqlite3_int64>(sqlite3_column_int64(s, 0), 512);
  sqlite3_finalize(s);
  s = nullptr;
  last = std::min<sqlite3_int64>(last, 20000);
  if (sqlite3_prepare_v2(db, byRow.text, -1, &s, nullptr) == SQLITE_OK) {
    for (sqlite3_int64 rowid = 1; rowid <= last; ++rowid) {
      sqlite3_bind_int64(s, 1, rowid);
      if (sqlite3_step(s) == SQLITE_ROW) take(s);
      sqlite3_reset(s);
    }
  }
  sqlite3_finalize(s);
}

// The whole table in one query. A key held twice means the table and its key index disagree:
// damage. A value that is not a 32-bit integer is left out (that key alone reads as absent) and
// its key noted in `ignored`.
std::map<std::string, int32_t, std::less<>> readAll(sqlite3* db, const std::filesystem::path& file,
                                                    std::vector<std::string>& ignored) {
  std::map<std::string, int32_t, std::less<>> values;
  std::map<std::string, int, std::less<>> seen;
  queryOrFail(db, "SELECT key, value FROM settings NOT INDEXED", file, "cannot be read", [&](sqlite3_stmt* s) {
    const std::string key = columnText(s, 0);
    if (++seen[key] > 1)
      fail(Kind::BadContents, file, "is damaged: it holds two rows for the key \"" + shownKey(key) + "\"");
    const auto v = int32Value(s, 1);
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT || !v) {
      ignored.push_back(key);
      return;
    }
    values.emplace(key, *v);
  });
  return values;
}

// The preferences of a sound table; like readAll, a value that is not a 32-bit integer reads as
// absent and its key is noted in `ignored`.
std::map<std::string, int32_t, std::less<>> readPrefs(sqlite3* db, const std::filesystem::path& file,
                                                      std::vector<std::string>& ignored) {
  std::map<std::string, int32_t, std::less<>> values;
  queryOrFail(db, "SELECT key, value FROM preferences", file, "cannot be read", [&](sqlite3_stmt* s) {
    const std::string key = columnText(s, 0);
    const auto v = int32Value(s, 1);
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT || !v) {
      ignored.push_back(key);
      return;
    }
    values.emplace(key, *v);
  });
  return values;
}

// The checked settings table of a file already found sound; `hasTable` tells whether it has one
// (a file without it reads as empty).
std::map<std::string, int32_t, std::less<>> readTable(sqlite3* db, const std::filesystem::path& file, bool& hasTable,
                                                      std::vector<std::string>& ignored) {
  hasTable = checkTables(db, file);
  if (!hasTable) return {};
  checkVersion(db, file);
  checkColumns(db, file);
  return readAll(db, file, ignored);
}

}  // namespace

void SqliteStore::DbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteStore::StmtFinalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

namespace {

// Opens and checks a file already known to be a plain file with a sane header.
std::unique_ptr<sqlite3, int (*)(sqlite3*)> openChecked(const std::filesystem::path& file,
                                                        const SqliteStoreOptions& options,
                                                        SqliteStore::Loaded& loaded) {
  const int flags =
      (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW;
  sqlite3* raw = nullptr;
  sqlite_pool::install();
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) failWith(raw, rc, file, "cannot be opened");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 100);
  // Until the file is known good, closing must leave it and its log exactly as found.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // SQLite never sets the cap below the present size, so 1 means "no growth from here".
  if (options.noRoom) execOrFail(raw, "PRAGMA max_page_count=1", file, "cannot be configured");

  checkLogOwner(raw, file);
  checkIntegrity(raw, file);
  if (sqlite3_db_readonly(raw, "main") == 1) fail(Kind::Unusable, file, "is read-only");
  bool hasTable = false;
  loaded.values = readTable(raw, file, hasTable, loaded.ignored);
  const PrefsTable prefs = prefsTableOf(raw, file);
  if (prefs == PrefsTable::Sound) loaded.prefs = readPrefs(raw, file, loaded.ignoredPrefs);
  loaded.prefsTableReplaced = prefs == PrefsTable::WrongShape;
  useWal(raw, file);
  if (!hasTable) createTable(raw, file);
  ensurePrefsTable(raw, file, prefs);
  ensureOwner(raw, file);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return db;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& file, Log& log,
                                               const SqliteStoreOptions& options) {
  const FileFacts facts = checkPlain(file, true);
  for (const char* companion : {"-wal", "-shm", "-journal"}) checkPlain(file.string() + companion, false);
  checkHeader(file, facts.size);
  Loaded loaded;
  try {
    auto checked = openChecked(file, options, loaded);
    Db db(checked.release());
    if (loaded.prefsTableReplaced)
      log.warn(file.string() +
               " had a preferences table with the wrong columns; it was replaced and every "
               "preference starts from its default");
    auto store = std::unique_ptr<SqliteStore>(new SqliteStore(file, std::move(db), std::move(loaded), log));
    store->keepRoomFor(options.salvageKeys);
    return store;
  } catch (const StoreOpenError& e) {
    // "Cannot be written" from a file whose folder takes writes is the file's own fault. The
    // read-only hook stands in for a refusing device and is taken at its word.
    if (e.kind == Kind::Unusable && facts.size > 0 && !options.readOnly &&
        std::string_view(e.what()).find("newer version") == std::string_view::npos &&
        folderTakesWrites(file.parent_path().empty() ? "." : file.parent_path()))
      throw StoreOpenError(Kind::BadContents, std::string(e.what()) + ", although its folder takes writes");
    throw;
  }
}

std::map<std::string, int32_t, std::less<>> SqliteStore::salvage(const std::filesystem::path& file, bool withLog) {
  return salvageTable(file, withLog, false);
}

std::map<std::string, int32_t, std::less<>> SqliteStore::salvagePreferences(const std::filesystem::path& file,
                                                                            bool withLog) {
  return salvageTable(file, withLog, true);
}

std::map<std::string, int32_t, std::less<>> SqliteStore::salvageTable(const std::filesystem::path& file, bool withLog,
                                                                      bool prefs) {
  std::map<std::string, int32_t, std::less<>> found;
  const auto harvestInto = [&](sqlite3* db) {
    if (prefs)
      harvest(db, found, "SELECT key, value FROM preferences", "SELECT max(rowid) FROM preferences",
              "SELECT key, value FROM preferences WHERE rowid = ?1");
    else
      harvest(db, found, "SELECT key, value FROM settings", "SELECT max(rowid) FROM settings",
              "SELECT key, value FROM settings WHERE rowid = ?1");
  };
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return found;
  if (withLog) {
    sqlite3* raw = nullptr;
    sqlite_pool::install();
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
      sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      harvestInto(raw);
    }
    sqlite3_close_v2(raw);
  }
  Image alone;
  if (openImage(file, alone)) harvestInto(alone.db);
  return found;
}

std::vector<std::pair<std::string, int32_t>> SqliteStore::readSaved(const std::filesystem::path& file) {
  const Saved saved = readSavedTables(file);
  return {saved.settings.begin(), saved.settings.end()};
}

SqliteStore::Saved SqliteStore::readSavedTables(const std::filesystem::path& file) {
  checkPlain(file, true);
  try {
    return readSavedAs(file, file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
  } catch (const StoreOpenError&) {
    // A write-ahead-log database needs its -shm index, which a read-only folder cannot hold.
    // With no log to miss, the file alone is the whole save and can be read as immutable.
    std::error_code ec;
    const auto wal = std::filesystem::path(file.string() + "-wal");
    if (std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0) throw;
    return readSavedAs(file, fileUri(file) + "?immutable=1",
                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW);
  }
}

SqliteStore::Saved SqliteStore::readSavedAs(const std::filesystem::path& file, const std::string& name, int flags) {
  sqlite3* raw = nullptr;
  sqlite_pool::install();
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) failWith(raw, rc, file, "cannot be opened");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 100);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  checkIntegrity(raw, file);
  bool hasTable = false;
  std::vector<std::string> ignored;
  Saved saved;
  saved.settings = readTable(raw, file, hasTable, ignored);
  if (prefsTableOf(raw, file) == PrefsTable::Sound) saved.preferences = readPrefs(raw, file, ignored);
  return saved;
}

SqliteStore::SqliteStore(std::filesystem::path file, Db db, Loaded loaded, Log& log)
    : file_(std::move(file)),
      db_(std::move(db)),
      log_(log),
      values_(std::move(loaded.values)),
      ignored_(std::move(loaded.ignored)),
      prefs_(std::move(loaded.prefs)),
      ignoredPrefs_(std::move(loaded.ignoredPrefs)) {
  begin_ = prepare("BEGIN IMMEDIATE");
  commit_ = prepare("COMMIT");
  rollback_ = prepare("ROLLBACK");
  upsert_ =
      prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  delete_ = prepare("DELETE FROM settings WHERE key = ?1");
  upsertPref_ = prepare(
      "INSERT INTO preferences(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  touchOwner_ = prepare("UPDATE store_owner SET commits = commits + 1");
}

SqliteStore::~SqliteStore() { commit(); }

SqliteStore::Stmt SqliteStore::prepare(SqlText sql) const {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db_.get(), sql.text, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) fail(kindOf(rc), file_, "cannot be used: " + describe(db_.get(), rc));
  return Stmt(raw);
}

void SqliteStore::keepRoomFor(const std::vector<std::string>& keys) {
  size_t longest = 0;
  for (const auto& k : keys) longest = std::max(longest, k.size());
  Values made;
  Pending madePending;
  spareValues_.reserve(keys.size());
  sparePending_.reserve(keys.size() + pending_.size());
  for (const auto& k : keys) {
    if (!values_.contains(k)) {
      made.emplace(k, 0);
      spareValues_.push_back(made.extract(made.begin()));
    }
    std::string room;
    room.reserve(longest);
    madePending.emplace(std::move(room), std::nullopt);
    sparePending_.push_back(madePending.extract(madePending.begin()));
  }
  // A save of every key, rolled back: SQLite reads and dirties the pages a real one does, and its
  // allocations stay in the pool for the first save in play. A refusal (the file is locked by
  // another copy, or full) only leaves that save to warm the pool itself.
  std::string ignored;
  if (keys.empty() || !run(begin_.get(), ignored)) return;
  for (const auto& k : keys) {
    sqlite3_bind_text(upsert_.get(), 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_.get(), 2, get(k, 0));
    if (!run(upsert_.get(), ignored)) break;
  }
  run(touchOwner_.get(), ignored);
  rollback();
  lastRc_ = 0;
}

void SqliteStore::buffer(std::string_view key, std::optional<int32_t> value) {
  if (const auto it = pending_.find(key); it != pending_.end()) {
    it->second = value;
    return;
  }
  if (sparePending_.empty()) {
    pending_.emplace(std::string(key), value);
    // Room to keep this node after the commit, with the others.
    sparePending_.reserve(pending_.size());
    return;
  }
  Pending::node_type node = std::move(sparePending_.back());
  sparePending_.pop_back();
  node.key().assign(key);
  node.mapped() = value;
  pending_.insert(std::move(node));
}

void SqliteStore::set(std::string_view key, int32_t value) {
  const auto it = values_.find(key);
  // Equal to the map means already durable or already buffered: nothing to write.
  if (it != values_.end() && it->second == value) return;
  if (it != values_.end()) {
    it->second = value;
  } else {
    const auto spare = std::find_if(spareValues_.begin(), spareValues_.end(),
                                    [key](const Values::node_type& n) { return n.key() == key; });
    if (spare != spareValues_.end()) {
      Values::node_type node = std::move(*spare);
      if (spare + 1 != spareValues_.end()) *spare = std::move(spareValues_.back());
      spareValues_.pop_back();
      node.mapped() = value;
      values_.insert(std::move(node));
    } else {
      values_.emplace(std::string(key), value);
    }
  }
  buffer(key, value);
}

int32_t SqliteStore::get(std::string_view key, int32_t def) const {
  const auto it = values_.find(key);
  return it == values_.end() ? def : it->second;
}

void SqliteStore::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  if (spareValues_.capacity() > spareValues_.size()) spareValues_.push_back(values_.extract(it));
  else values_.erase(it);
  buffer(key, std::nullopt);
}

std::optional<int32_t> SqliteStore::preference(std::string_view key) const {
  const auto it = prefs_.find(key);
  return it == prefs_.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

void SqliteStore::setPreference(std::string_view key, int32_t value) {
  const auto it = prefs_.find(key);
  if (it != prefs_.end() && it->second == value) return;
  if (it != prefs_.end()) it->second = value;
  else prefs_.emplace(std::string(key), value);
  prefPending_.insert_or_assign(std::string(key), value);
}

void SqliteStore::commit() {
  if (pendingCount() == 0) return;
  // Read the pages afresh: damage that reached the device since the last save must be met here,
  // not hidden behind the cache.
  sqlite3_db_release_memory(db_.get());
  std::string error;
  const bool ok =
      run(begin_.get(), error) && writePending(error) && run(touchOwner_.get(), error) && run(commit_.get(), error);
  if (ok) {
    while (!pending_.empty()) sparePending_.push_back(pending_.extract(pending_.begin()));
    prefPending_.clear();
    if (failing_) log_.info("progress saved to " + file_.string() + " again");
    failing_ = false;
    damaged_ = noRoom_ = false;
    return;
  }
  const int primary = lastRc_ & 0xff;
  damaged_ = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  noRoom_ = primary == SQLITE_FULL;
  rollback();
  // Once per run of failures: the engine retries every frame and the log must stay readable.
  if (!failing_)
    log_.error("could not save progress to " + file_.string() + ": " + error + "; " + std::to_string(pendingCount()) +
               " changes kept and retried at the next commit");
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
  for (const auto& [key, value] : prefPending_) {
    sqlite3_bind_text(upsertPref_.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsertPref_.get(), 2, value);
    if (!run(upsertPref_.get(), error)) return false;
  }
  return true;
}

bool SqliteStore::run(sqlite3_stmt* stmt, std::string& error) {
  const int rc = sqlite3_step(stmt);
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (!ok) {
    error = describe(db_.get(), rc);
    lastRc_ = rc;
  }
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
