// Opens the progress store at start-up, setting a bad file aside together with its companions.
#include "platform/store/store_opener.hpp"

#include <ctime>
#include <system_error>
#include <vector>

#include "platform/store/memory_store.hpp"

namespace fs = std::filesystem;

namespace {

// SQLite keeps a database's unsaved state beside it under these suffixes; a file moved without
// them loses it, and a new file meeting an old log could take it up.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

fs::path withSuffix(const fs::path& file, const std::string& suffix) { return fs::path(file.string() + suffix); }

bool anyExists(const fs::path& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return true;
  for (const char* c : kCompanions)
    if (fs::exists(withSuffix(file, c), ec)) return true;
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

// progress.db.corrupt-YYYYMMDD-HHMMSS, with a counter when that name is taken.
fs::path asideName(const fs::path& file) {
  const std::string base = file.string() + ".corrupt-" + timestamp();
  fs::path name(base);
  for (int n = 2; anyExists(name); ++n) name = fs::path(base + "-" + std::to_string(n));
  return name;
}

// Moves the database and its companions as one: on any failure the ones already moved go back.
// Companions go first, so an interruption never leaves a new database beside an old log.
bool setAside(const fs::path& file, const fs::path& aside, std::string& error) {
  std::vector<std::string> order(std::begin(kCompanions), std::end(kCompanions));
  order.emplace_back("");
  std::vector<std::string> moved;
  for (const auto& suffix : order) {
    std::error_code ec;
    const fs::path from = withSuffix(file, suffix);
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, withSuffix(aside, suffix), ec);
    if (!ec) {
      moved.push_back(suffix);
      continue;
    }
    error = "cannot rename " + from.string() + ": " + ec.message();
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code undo;
      fs::rename(withSuffix(aside, *it), withSuffix(file, *it), undo);
    }
    return false;
  }
  return true;
}

StoreOpenResult onMemory(Log& log, const std::string& why) {
  log.error(why + "; progress will not be saved");
  return {std::make_unique<MemoryStore>(), false, "Progress cannot be saved: " + why + "."};
}

// A sound file on a device that refuses writes still shows the player's progress: its values are
// read once into memory, and the file is left exactly as it is.
StoreOpenResult onMemoryWithSaved(const fs::path& file, Log& log, const std::string& why) {
  StoreOpenResult result = onMemory(log, why);
  std::error_code ec;
  if (!fs::exists(file, ec)) return result;
  try {
    const auto saved = SqliteStore::readSaved(file);
    if (saved.empty()) return result;
    for (const auto& [key, value] : saved) result.store->set(key, value);
    result.message += " The saved progress is shown, but nothing new will be kept.";
    log.info("read " + std::to_string(saved.size()) + " saved values from " + file.string() + " into memory");
  } catch (const StoreOpenError& e) {
    log.warn(std::string("saved progress not read either: ") + e.what());
  }
  return result;
}

StoreOpenResult startAfresh(const fs::path& file, Log& log, const SqliteStoreOptions& options,
                            const std::string& why) {
  log.error("saved progress is unusable: " + why);
  const fs::path aside = asideName(file);
  std::string error;
  if (!setAside(file, aside, error)) return onMemory(log, why + ", and it could not be set aside (" + error + ")");
  log.info("set " + file.string() + " aside as " + aside.string());
  const std::string told = "Saved progress could not be read (" + why + "). It was kept as " +
                           aside.filename().string() + " and the game starts with no progress.";
  try {
    return {SqliteStore::open(file, log, options), true, told};
  } catch (const StoreOpenError& e) {
    StoreOpenResult result = onMemory(log, e.what());
    result.message = told + " " + result.message;
    return result;
  }
}

}  // namespace

StoreOpenResult openProgressStore(const fs::path& dataDir, Log& log, const SqliteStoreOptions& options) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return onMemory(log, "the data folder " + dataDir.string() + " cannot be created (" + ec.message() + ")");
  const fs::path file = dataDir / kProgressFileName;
  try {
    return {SqliteStore::open(file, log, options), true, ""};
  } catch (const StoreOpenError& e) {
    if (e.kind == StoreOpenError::Kind::Unusable) return onMemoryWithSaved(file, log, e.what());
    return startAfresh(file, log, options, e.what());
  } catch (const std::exception& e) {
    return onMemory(log, file.string() + " cannot be opened: " + e.what());
  }
}
