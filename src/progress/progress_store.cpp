#include "progress/progress_store.hpp"

#include "progress/progress_table.hpp"

namespace progress {

namespace {

std::vector<std::string> makeKeys() {
  std::vector<std::string> keys{"starnumber", "Level"};
  keys.reserve(kStoredKeys);
  for (int i = 0; i < kRounds; ++i) {
    const std::string lr = std::to_string(levelOf(i)) + "Round" + std::to_string(roundOf(i));
    keys.push_back("StarsLevel" + lr);
    for (int k = 1; k <= 3; ++k) keys.push_back("level" + lr + "StarBool" + std::to_string(k));
  }
  return keys;
}

// Key index of round `i`'s count; its three flags follow.
constexpr size_t roundKey(int i) { return 2 + static_cast<size_t>(i) * 4; }

}  // namespace

const std::vector<std::string>& storedKeys() {
  static const std::vector<std::string> keys = makeKeys();
  return keys;
}

void load(SettingsStore& store) {
  const auto& keys = storedKeys();
  Table& t = table();
  t.starsNumber = store.get(keys[0], t.starsNumber);
  t.defineLevel = store.get(keys[1], t.defineLevel);
  for (int i = 0; i < kRounds; ++i) {
    RoundRecord& r = t.rounds[i];
    r.stars = store.get(keys[roundKey(i)], r.stars);
    // A missing flag keeps its value in memory like every other key; a default of 0 would let a
    // star from a lost play be credited twice.
    for (int k = 0; k < 3; ++k) r.starBool[k] = store.get(keys[roundKey(i) + 1 + k], r.starBool[k]);
  }
}

void saveAll(SettingsStore& store) {
  const auto& keys = storedKeys();
  const Table& t = table();
  store.set(keys[1], t.defineLevel);
  store.set(keys[0], t.starsNumber);
  for (int i = 0; i < kRounds; ++i) {
    const RoundRecord& r = t.rounds[i];
    store.set(keys[roundKey(i)], r.stars);
    for (int k = 0; k < 3; ++k) store.set(keys[roundKey(i) + 1 + k], r.starBool[k]);
  }
}

void reset(SettingsStore& store) {
  for (const auto& key : storedKeys()) store.remove(key);
}

void clearStoredValuesInMemory() {
  Table& t = table();
  t.starsNumber = 0;
  t.defineLevel = 0;
  for (RoundRecord& r : t.rounds) {
    r.stars = 0;
    r.win = false;
    for (int& f : r.starBool) f = 0;
  }
}

}  // namespace progress
