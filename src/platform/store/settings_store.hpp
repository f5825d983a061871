// The key-to-integer settings store the game keeps its progress in.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual void set(std::string_view key, int32_t value) = 0;
  // The stored value, or `def` when the key is absent.
  virtual int32_t get(std::string_view key, int32_t def) const = 0;
  virtual void remove(std::string_view key) = 0;
  // Makes the sets and removals since the last commit durable, all or nothing. Called by the
  // engine at the end of every frame and when the app goes to the background or quits.
  virtual void commit() = 0;
  // Whether writes reach a device (false when running on memory after an open failure).
  virtual bool persistent() const { return false; }
  virtual std::vector<std::pair<std::string, int32_t>> entries() const = 0;

  // The player's preferences, in a table of their own beside the progress: removing progress keys
  // never touches them, and they travel in the same commits. Absent keys read as nullopt.
  virtual std::optional<int32_t> preference(std::string_view key) const = 0;
  virtual void setPreference(std::string_view key, int32_t value) = 0;
  virtual std::map<std::string, int32_t, std::less<>> preferences() const = 0;
  // Preference keys whose stored value was not a 32-bit integer; they read as absent.
  virtual std::vector<std::string> unreadablePreferences() const { return {}; }
  // A short text for the player when the store has a problem worth knowing (a damaged file set
  // aside, no room, no saving at all); empty when all is well. Cheap enough to read every frame.
  virtual const std::string& notice() const {
    static const std::string none;
    return none;
  }
  // Changes that have not reached the device and will be lost if the process ends now.
  virtual size_t unsavedCount() const { return 0; }
};
