// Settings store held in memory: for unit tests, and the fallback when no file can be written.
#pragma once
#include <map>

#include "platform/store/settings_store.hpp"

class MemoryStore : public SettingsStore {
 public:
  // Keys are looked up as they are given: a save of keys already held allocates nothing.
  void set(std::string_view key, int32_t value) override {
    if (auto it = values_.find(key); it != values_.end()) it->second = value;
    else values_.emplace(std::string(key), value);
  }
  int32_t get(std::string_view key, int32_t def) const override {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
  }
  void remove(std::string_view key) override {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  }
  void commit() override { ++commits_; }
  std::vector<std::pair<std::string, int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
  std::optional<int32_t> preference(std::string_view key) const override {
    auto it = preferences_.find(key);
    return it == preferences_.end() ? std::nullopt : std::optional<int32_t>(it->second);
  }
  void setPreference(std::string_view key, int32_t value) override { preferences_[std::string(key)] = value; }
  std::map<std::string, int32_t, std::less<>> preferences() const override { return preferences_; }
  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  size_t size() const { return values_.size(); }
  int commits() const { return commits_; }

 private:
  std::map<std::string, int32_t, std::less<>> values_;
  std::map<std::string, int32_t, std::less<>> preferences_;
  int commits_ = 0;
};
