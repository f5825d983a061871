// Opens the progress store at start-up: one copy of the game per data folder, a bad file set aside
// together with its companions and what can still be read of it carried into a fresh store, a
// refusing device left alone while the game runs on memory.
#include "backends/sqlite/store_opener.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "backends/sqlite/guarded_store.hpp"
#include "platform/store/preference_keys.hpp"

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, int32_t, std::less<>>;

StoreOpenResult onMemory(Log& log, const std::string& why, const Values& saved = {}, int lockFd = -1,
                         const Values& savedPrefs = {}) {
  log.error(why + "; progress will not be saved");
  auto store = std::make_unique<GuardedStore>(saved, log, lockFd, savedPrefs);
  store->setOpenNotice("Progress cannot be saved on this device.");
  return {std::move(store), false, "Progress cannot be saved: " + why + "."};
}

// The saved values of a sound file that cannot be written (or that another copy holds), read once
// into memory; the file is left exactly as it is.
SqliteStore::Saved readSavedValues(const fs::path& file, Log& log) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  try {
    auto saved = SqliteStore::readSavedTables(file);
    if (!saved.settings.empty())
      log.info("read " + std::to_string(saved.settings.size()) + " saved values from " + file.string() +
               " into memory");
    return saved;
  } catch (const StoreOpenError& e) {
    log.warn(std::string("saved progress not read either: ") + e.what());
    return {};
  }
}

StoreOpenResult onMemoryWithSaved(const fs::path& file, Log& log, const std::string& why, int lockFd) {
  const SqliteStore::Saved saved = readSavedValues(file, log);
  StoreOpenResult result = onMemory(log, why, saved.settings, lockFd, saved.preferences);
  if (!saved.settings.empty()) result.message += " The saved progress is shown, but nothing new will be kept.";
  return result;
}

StoreOpenResult startAfresh(const fs::path& file, Log& log, const SqliteStoreOptions& options,
                            const StoreOpenError& why, int lockFd) {
  log.error(std::string("saved progress is unusable: ") + why.what());
  std::string error;
  const fs::path aside = setAsideWithCompanions(file, error);
  if (aside.empty())
    return onMemory(log, std::string(why.what()) + ", and it could not be set aside (" + error + ")", {}, lockFd);
  log.info("set " + file.string() + " aside as " + aside.string());
  // What still reads is carried over; a log written by another database is left out.
  Values recovered = SqliteStore::salvage(aside, !why.foreignLog);
  if (!options.salvageKeys.empty()) {
    Values known;
    for (const auto& key : options.salvageKeys)
      if (const auto it = recovered.find(key); it != recovered.end()) known.insert(*it);
    recovered = std::move(known);
  }
  log.info("recovered " + std::to_string(recovered.size()) + " saved values from " + aside.string());
  // Preferences are carried over too, the known keys only; their values are checked when read.
  Values prefs;
  for (const auto& [key, value] : SqliteStore::salvagePreferences(aside, !why.foreignLog))
    if (std::find(preferenceKeys().begin(), preferenceKeys().end(), key) != preferenceKeys().end())
      prefs.emplace(key, value);
  std::string told = std::string("Saved progress could not be read (") + why.what() + "). It was kept as " +
                     aside.filename().string() + " and ";
  told += recovered.empty() ? "the game starts with no progress."
                            : std::to_string(recovered.size()) + " saved values that could still be read were kept.";
  const std::string notice = "Damaged save set aside; " + std::to_string(recovered.size()) +
                             (recovered.size() == 1 ? " saved value" : " saved values") + " recovered.";
  try {
    auto sqlite = SqliteStore::open(file, log, options);
    for (const auto& [key, value] : recovered) sqlite->set(key, value);
    for (const auto& [key, value] : prefs) sqlite->setPreference(key, value);
    sqlite->commit();
    auto store = std::make_unique<GuardedStore>(std::move(sqlite), log, options, lockFd);
    store->setOpenNotice(notice);
    return {std::move(store), true, told};
  } catch (const StoreOpenError& e) {
    StoreOpenResult result = onMemory(log, e.what(), recovered, lockFd, prefs);
    result.message = told + " " + result.message;
    return result;
  }
}

// The folder's lock: one copy of the game at a time writes a data folder. -1 with `busy` false
// when no lock can be made (a read-only folder, where nothing can be written anyway).
int lockFolder(const fs::path& dataDir, bool& busy, Log& log) {
  busy = false;
  const fs::path lock = dataDir / (std::string(kProgressFileName) + ".lock");
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    log.warn("cannot make the lock file " + lock.string() + ": " + std::strerror(errno));
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  busy = errno == EWOULDBLOCK;
  if (!busy) log.warn("cannot lock " + lock.string() + ": " + std::strerror(errno));
  close(fd);
  return -1;
}

}  // namespace

StoreOpenResult openProgressStore(const fs::path& dataDir, Log& log, const SqliteStoreOptions& options) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return onMemory(log, "the data folder " + dataDir.string() + " cannot be created (" + ec.message() + ")");
  const fs::path file = dataDir / kProgressFileName;
  bool busy = false;
  const int lockFd = lockFolder(dataDir, busy, log);
  // Another copy writes this folder: show what it has saved, and save nothing over it.
  if (busy) {
    const std::string why = "the progress in " + dataDir.string() + " is in use by another copy of the game";
    StoreOpenResult result = onMemoryWithSaved(file, log, why, -1);
    static_cast<GuardedStore&>(*result.store)
        .setOpenNotice("Progress is in use by another copy of the game: not saving.");
    return result;
  }
  try {
    auto sqlite = SqliteStore::open(file, log, options);
    std::string message;
    if (!sqlite->ignoredKeys().empty()) {
      message = file.string() + " holds values that are not 32-bit integers for " + namedKeys(sqlite->ignoredKeys()) +
                "; those keys start afresh";
      log.warn(message);
    }
    return {std::make_unique<GuardedStore>(std::move(sqlite), log, options, lockFd), true, message};
  } catch (const StoreOpenError& e) {
    if (e.kind == StoreOpenError::Kind::Unusable) return onMemoryWithSaved(file, log, e.what(), lockFd);
    return startAfresh(file, log, options, e, lockFd);
  } catch (const std::exception& e) {
    return onMemory(log, file.string() + " cannot be opened: " + e.what(), {}, lockFd);
  }
}
