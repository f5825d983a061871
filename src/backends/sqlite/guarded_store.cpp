// The progress store the game runs on, with its recovery from a file damaged during play.
#include "backends/sqlite/guarded_store.hpp"

#include <unistd.h>

#include <ctime>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// SQLite keeps a database's unsaved state beside it under these suffixes; a file moved without
// them loses it, and a new file meeting an old log could take it up.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

fs::path withSuffix(const fs::path& file, const std::string& suffix) { return fs::path(file.string() + suffix); }

// Like exists(), but a dangling link counts: it is a name that is taken.
bool taken(const fs::path& p) {
  std::error_code ec;
  // symlink_status() looks at the link itself; status() would follow it and call a dangling one
  // not found.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// A name is free only if the database and all three companions could take it, since rename()
// silently replaces an existing file.
bool anyTaken(const fs::path& file) {
  if (taken(file)) return true;
  for (const char* c : kCompanions)
    if (taken(withSuffix(file, c))) return true;
  return false;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32] = {};
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

}  // namespace

fs::path setAsideWithCompanions(const fs::path& file, std::string& error) {
  // The stamp has a resolution of one second, so a second damaged file within it needs the
  // numbered names tried below: the plain name first, then "-2", "-3" and so on.
  const std::string base = file.string() + ".corrupt-" + timestamp();
  fs::path aside(base);
  for (int n = 2; anyTaken(aside); ++n) aside = fs::path(base + "-" + std::to_string(n));
  // Companions go first, so an interruption never leaves a new database beside an old log.
  std::vector<std::string> order(std::begin(kCompanions), std::end(kCompanions));
  // The empty suffix stands for the database itself, which moves last.
  order.emplace_back("");
  std::vector<std::string> moved;
  for (const auto& suffix : order) {
    std::error_code ec;
    const fs::path from = withSuffix(file, suffix);
    // A missing companion is normal, for instance after a clean close, and is no failure.
    if (!taken(from)) continue;
    // rename() moves a link itself, never what it points at.
    fs::rename(from, withSuffix(aside, suffix), ec);
    if (!ec) {
      moved.push_back(suffix);
      continue;
    }
    error = "cannot rename " + from.string() + ": " + ec.message();
    // Undone in reverse order. A failure to move one back is not reported; `error` keeps the
    // rename that started it.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code undo;
      fs::rename(withSuffix(aside, *it), withSuffix(file, *it), undo);
    }
    // An empty path is how the caller learns of the failure.
    return {};
  }
  return aside;
}

std::string namedKeys(const std::vector<std::string>& keys) {
  std::string out;
  // At most two keys are spelled out: one gives "a", two give "a" and "b", four give "a", "b" and
  // 2 more.
  const size_t shown = std::min<size_t>(keys.size(), 2);
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += keys.size() == 2 ? " and " : ", ";
    std::string k;
    // Keys come from a file that may be damaged, so each is cut to 40 bytes and control characters
    // become '?'; a newline would otherwise split the notice, whose lines it separates. The cast
    // matters where char is signed: bytes of 0x80 and above would be negative and be replaced as
    // well.
    for (const char c : keys[i].substr(0, 40)) k += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    out += "\"" + k + "\"";
  }
  if (keys.size() > 2) out += " and " + std::to_string(keys.size() - 2) + " more";
  return out;
}

GuardedStore::GuardedStore(std::unique_ptr<SqliteStore> sqlite, Log& log, SqliteStoreOptions options, int lockFd)
    : sqlite_(std::move(sqlite)), log_(log), options_(std::move(options)), lockFd_(lockFd) {
  // Shows keys the store already ignored while opening, without waiting for a first commit.
  refreshNotice();
}

// Leaves sqlite_ null, which sends every read and write to memory_. The given values are kept
// twice: memory_ is the working copy, saved_ and savedPrefs_ the unchanged baseline for
// unsavedCount().
GuardedStore::GuardedStore(const std::map<std::string, int32_t, std::less<>>& saved, Log& log, int lockFd,
                           const std::map<std::string, int32_t, std::less<>>& savedPrefs)
    : saved_(saved), savedPrefs_(savedPrefs), log_(log), lockFd_(lockFd) {
  for (const auto& [key, value] : saved) memory_.set(key, value);
  for (const auto& [key, value] : savedPrefs) memory_.setPreference(key, value);
}

GuardedStore::~GuardedStore() {
  commit();
  // Counted after the last attempt to save and before the store is dropped, as the count comes
  // from it.
  if (const size_t n = unsavedCount())
    log_.error(std::to_string(n) + (n == 1 ? " change" : " changes") + " to the progress could not be saved: " +
               (sqlite_ ? "the last save failed" : "this copy of the game runs without saving"));
  // The database closes before the lock is released, so another copy of the game cannot take the
  // folder while this one still has the file open.
  sqlite_.reset();
  if (lockFd_ >= 0) close(lockFd_);
}

void GuardedStore::set(std::string_view key, int32_t value) {
  // Tested on each call, not once, because replaceDamagedFile() can switch the store to memory in
  // the middle of a run.
  if (sqlite_) sqlite_->set(key, value);
  else memory_.set(key, value);
}

int32_t GuardedStore::get(std::string_view key, int32_t def) const {
  return sqlite_ ? sqlite_->get(key, def) : memory_.get(key, def);
}

void GuardedStore::remove(std::string_view key) {
  if (sqlite_) sqlite_->remove(key);
  else memory_.remove(key);
}

std::vector<std::pair<std::string, int32_t>> GuardedStore::entries() const {
  return sqlite_ ? sqlite_->entries() : memory_.entries();
}

std::optional<int32_t> GuardedStore::preference(std::string_view key) const {
  return sqlite_ ? sqlite_->preference(key) : memory_.preference(key);
}

void GuardedStore::setPreference(std::string_view key, int32_t value) {
  if (sqlite_) sqlite_->setPreference(key, value);
  else memory_.setPreference(key, value);
}

std::map<std::string, int32_t, std::less<>> GuardedStore::preferences() const {
  return sqlite_ ? sqlite_->preferences() : memory_.preferences();
}

std::vector<std::string> GuardedStore::unreadablePreferences() const {
  return sqlite_ ? sqlite_->unreadablePreferences() : std::vector<std::string>{};
}

void GuardedStore::commit() {
  // With nothing pending this returns before rebuilding the notice, so calling it every frame is
  // cheap. Changes that failed to save remain pending and so get another try here.
  if (!sqlite_ || sqlite_->pendingCount() == 0) return;
  sqlite_->commit();
  if (sqlite_->lastCommitFoundDamage()) replaceDamagedFile();
  refreshNotice();
}

// Everything the store holds in memory is the whole progress (the file was read in full at open),
// so a fresh file given all of it loses nothing that was saved or buffered.
void GuardedStore::replaceDamagedFile() {
  // Taken as copies, the path included, because the store that holds them is destroyed a few lines
  // down.
  const auto values = sqlite_->entries();
  const auto prefs = sqlite_->preferences();
  const fs::path file = sqlite_->file();
  sqlite_->abandon();
  // Gone before its files are renamed and before another store opens the same path.
  sqlite_.reset();
  std::string error;
  const fs::path aside = setAsideWithCompanions(file, error);
  if (aside.empty()) {
    log_.error("saved progress in " + file.string() + " is damaged and cannot be set aside (" + error +
               "); progress will not be saved");
    // sqlite_ is null by now, so the game carries on from memory_ with the same values, and
    // persistent() turns false.
    for (const auto& [key, value] : values) memory_.set(key, value);
    for (const auto& [key, value] : prefs) memory_.setPreference(key, value);
    openNotice_ = "Damaged save cannot be replaced: progress is not being saved.";
    return;
  }
  log_.error("saved progress in " + file.string() + " was found damaged while saving; set aside as " + aside.string());
  try {
    // If open() throws, sqlite_ is still null and the handler moves the copies into memory_
    // instead.
    sqlite_ = SqliteStore::open(file, log_, options_);
    for (const auto& [key, value] : values) sqlite_->set(key, value);
    for (const auto& [key, value] : prefs) sqlite_->setPreference(key, value);
    sqlite_->commit();
    log_.info("progress (" + std::to_string(values.size()) + " values) written to a fresh " + file.string());
    openNotice_ = "Damaged save set aside; your progress was saved afresh.";
  } catch (const StoreOpenError& e) {
    log_.error(std::string("no fresh store either: ") + e.what() + "; progress will not be saved");
    sqlite_.reset();
    for (const auto& [key, value] : values) memory_.set(key, value);
    for (const auto& [key, value] : prefs) memory_.setPreference(key, value);
    openNotice_ = "Damaged save cannot be replaced: progress is not being saved.";
  }
}

void GuardedStore::refreshNotice() {
  // Built anew from up to three parts, one per line: what happened at open or on replacement, a
  // failing save, and unreadable keys. The save line therefore vanishes once a commit succeeds,
  // while the first part stays.
  std::string out = openNotice_;
  const auto add = [&](const std::string& line) { out += (out.empty() ? "" : "\n") + line; };
  if (sqlite_ && sqlite_->lastCommitFailed()) {
    const std::string n = std::to_string(sqlite_->pendingCount());
    add(sqlite_->lastCommitFoundNoRoom() ? "Device full: " + n + " changes not saved yet."
                                         : "Progress cannot be saved right now: " + n + " changes waiting.");
  }
  if (sqlite_ && !sqlite_->ignoredKeys().empty())
    add("Unreadable saved value for " + namedKeys(sqlite_->ignoredKeys()) + ": started afresh.");
  notice_ = std::move(out);
}

size_t GuardedStore::unsavedCount() const {
  // Changes merely waiting for their next commit are not counted; they become unsaved only when a
  // commit has failed.
  if (sqlite_) return sqlite_->lastCommitFailed() ? sqlite_->pendingCount() : 0;
  size_t n = 0;
  const auto now = memory_.entries();
  std::map<std::string, int32_t, std::less<>> current(now.begin(), now.end());
  // On memory the count is the difference from the baseline, not the number of writes. With Level
  // 3 and stars 10 saved, and Level 4 and coins 1 now, it is 3: one changed, one new, one removed.
  // A value set back to what was saved counts as nothing. After a fallback from a damaged file the
  // baseline is empty, so every value held counts.
  for (const auto& [key, value] : current) {
    const auto it = saved_.find(key);
    if (it == saved_.end() || it->second != value) ++n;
  }
  for (const auto& [key, value] : saved_)
    if (!current.count(key)) ++n;
  // Preferences need no second pass for removed keys, as this store offers no way to remove one.
  for (const auto& [key, value] : memory_.preferences()) {
    const auto it = savedPrefs_.find(key);
    if (it == savedPrefs_.end() || it->second != value) ++n;
  }
  return n;
}
