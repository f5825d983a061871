// The headless run: no window, no sound, no drawing, a fixed frame time. With --round and a player
// that needs no one at the keys (--autoplay or --input) it judges the round and prints one line.
#pragma once
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

class Game;

// Frames a headless run may take when --frames does not say (over five minutes of play).
inline constexpr long kHeadlessFrameCap = 20000;

enum class RoundResult { Finish, Lost, OutOfFrames };

struct RoundSummary {
  int level = 0;
  int round = 0;
  int stars = 0;
  double seconds = 0.0;  // scaled time: the clock stands still behind the go button and the pause
  long frame = 0;        // the frame in which the round ended (or the last frame run)
  RoundResult result = RoundResult::OutOfFrames;
};

// "round 1-3: stars 3, 42.5 s, finish at frame 2612"
std::string formatSummary(const RoundSummary& s);
// 0 finish, 3 lost, 4 out of frames.
int exitCodeFor(RoundResult r);

// Points in a headless run where a caller may look in (tests stop the process there to show what
// is durable at that moment). Each is called at most once.
struct HeadlessHooks {
  // A judged round ended, right after the frame in which it did; nothing else has been saved yet.
  std::function<void(RoundResult)> afterRoundEnd;
  // The summary line has been written and flushed; the run's closing commit has not happened yet.
  std::function<void()> afterSummary;
};

// Runs the game until --frames, quit, the end of a played-back recording or the end of a judged
// round; returns the process exit code. The summary line goes to `out`, flushed, before the closing
// commit: the round's progress must already be durable when a player reads it.
int runHeadless(Game& game, std::ostream& out, const HeadlessHooks& hooks = {});
