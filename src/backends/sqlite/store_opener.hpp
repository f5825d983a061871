// Opens the progress store at start-up: a bad file is set aside and replaced by a fresh store
// holding what could still be read of it, a device that refuses writes (or a data folder that
// another copy of the game holds) leaves the file alone and the game runs on memory.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "backends/sqlite/sqlite_store.hpp"
#include "platform/log.hpp"
#include "platform/store/settings_store.hpp"

struct StoreOpenResult {
  std::unique_ptr<SettingsStore> store;
  bool persistent = false;
  // For the player when something went wrong: empty when the saved progress opened as it was.
  std::string message;
};

inline constexpr const char* kProgressFileName = "progress.db";

// Never throws and always returns a store. `log` must outlive the store.
StoreOpenResult openProgressStore(const std::filesystem::path& dataDir, Log& log, const SqliteStoreOptions& options);
inline StoreOpenResult openProgressStore(const std::filesystem::path& dataDir, Log& log) {
  return openProgressStore(dataDir, log, SqliteStoreOptions{});
}
