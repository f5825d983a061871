// The process-wide progress table: one record per round plus the star total, the unlock counter and
// the round-state flags. Every name the game scripts use is a static reference into this storage
// (see the STARLANE_ROUND_* macros), so per-round rules loop over 30 records while each field keeps
// its own name.
#pragma once
#include <array>
#include <optional>
#include <string>

namespace progress {

inline constexpr int kLevels = 3;
inline constexpr int kRoundsPerLevel = 10;
inline constexpr int kRounds = kLevels * kRoundsPerLevel;
inline constexpr int kStoredKeys = 2 + kRounds * 4;  // 122

struct RoundRecord {
  int starBool[3] = {0, 0, 0};  // star flags, 0 or 1 in ordinary play
  bool active = false;          // the round being played
  int stars = 0;                // star count
  bool win = false;             // won since the process started

  bool operator==(const RoundRecord&) const = default;
};

// Zero-initialised at process start: every int 0, every bool false, both colour names unset.
struct Table {
  int starsNumber = 0;
  int defineLevel = 0;
  bool gameOverBool = false;
  bool finish = false;
  std::array<RoundRecord, kRounds> rounds{};
  std::optional<std::string> colorName;
  std::optional<std::string> gunColorName;
  bool boolGun = false;
  bool destroyed = false;

  bool operator==(const Table&) const = default;
};

// Constant-initialised, so the named statics below bind to it before any code runs.
inline Table g_table;
inline Table& table() { return g_table; }
// Back to the process-start state (tests only).
void resetForTests();

// Round number n = 10 (L - 1) + R, 1..30; index = n - 1.
constexpr int roundNumber(int level, int round) { return kRoundsPerLevel * (level - 1) + round; }
constexpr int levelOf(int index) { return index / kRoundsPerLevel + 1; }
constexpr int roundOf(int index) { return index % kRoundsPerLevel + 1; }

inline RoundRecord& record(int level, int round) { return table().rounds[roundNumber(level, round) - 1]; }

}  // namespace progress

// X(L, R, index) for all 30 rounds in increasing round number, one line a level.
// clang-format off
#define STARLANE_FOR_EACH_ROUND(X) \
  X(1, 1, 0) X(1, 2, 1) X(1, 3, 2) X(1, 4, 3) X(1, 5, 4) X(1, 6, 5) X(1, 7, 6) X(1, 8, 7) X(1, 9, 8) X(1, 10, 9) \
  X(2, 1, 10) X(2, 2, 11) X(2, 3, 12) X(2, 4, 13) X(2, 5, 14) X(2, 6, 15) X(2, 7, 16) X(2, 8, 17) X(2, 9, 18) X(2, 10, 19) \
  X(3, 1, 20) X(3, 2, 21) X(3, 3, 22) X(3, 4, 23) X(3, 5, 24) X(3, 6, 25) X(3, 7, 26) X(3, 8, 27) X(3, 9, 28) X(3, 10, 29)
// clang-format on

// The six named statics of one round record, declared in the record's order.
#define STARLANE_ROUND_STATICS(L, R, I)                                                         \
  static inline int& level##L##Round##R##StarBool1 = ::progress::g_table.rounds[I].starBool[0]; \
  static inline int& level##L##Round##R##StarBool2 = ::progress::g_table.rounds[I].starBool[1]; \
  static inline int& level##L##Round##R##StarBool3 = ::progress::g_table.rounds[I].starBool[2]; \
  static inline bool& level##L##Round##R = ::progress::g_table.rounds[I].active;                \
  static inline int& StarsLevel##L##Round##R = ::progress::g_table.rounds[I].stars;             \
  static inline bool& level##L##Round##R##Win = ::progress::g_table.rounds[I].win;
