/*
 * Plays the game with a null renderer and null audio plugged into the engine, running frames up to
 * a cap and turning the outcome into an exit code. A run is judged only when a round was launched
 * and the autopilot or a recording plays it; then the loop watches the progress table after every
 * frame and a summary line is printed at the end.
 */
#include "app/headless_runner.hpp"

#include <cstdio>
#include <iostream>
#include <ostream>

#include "app/game.hpp"
#include "platform/audio/audio.hpp"
#include "platform/render/renderer.hpp"
#include "progress/progress_table.hpp"

std::string formatSummary(const RoundSummary& s) {
  const char* result = s.result == RoundResult::Finish ? "finish"
                       : s.result == RoundResult::Lost ? "lost"
                                                       : "out of frames";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", s.seconds);
  return "round " + std::to_string(s.level) + "-" + std::to_string(s.round) + ": stars " + std::to_string(s.stars) +
         ", " + seconds + " s, " + result + " at frame " + std::to_string(s.frame);
}

int exitCodeFor(RoundResult r) {
  switch (r) {
    case RoundResult::Finish: return 0;
    case RoundResult::Lost: return 3;
    case RoundResult::OutOfFrames: return 4;
  }
  return 4;
}

int runHeadless(Game& game, std::ostream& out, const HeadlessHooks& hooks) {
  const RunOptions& o = game.options();
  Engine& engine = game.engine();
  NullRenderer renderer;
  NullAudio audio;
  engine.setRenderer(&renderer);
  engine.setAudio(&audio);
  game.setDeviceInput(nullptr);

  const bool playingBack = !o.inputFile.empty();
  const bool judged = o.roundLevel.has_value() && (o.autoplay || playingBack);
  // --frames wins over the recording's length, which wins over the default cap.
  long cap = kHeadlessFrameCap;
  if (o.frames) cap = *o.frames;
  else if (playingBack) cap = static_cast<long>(game.playbackLength());

  const progress::Table& table = progress::table();
  const double startTime = engine.scaledTime();
  const uint64_t startFrame = engine.frameCount();
  RoundResult result = RoundResult::OutOfFrames;
  for (long i = 0; i < cap; ++i) {
    game.frame(o.fixedStep);
    // A quit leaves the result at OutOfFrames, so a judged run that ends this way returns 4.
    if (engine.quitRequested()) break;
    if (!judged) continue;
    // Stop in the frame the round ended: its save-all has been committed at that frame's end.
    if (table.finish || table.gameOverBool) {
      // Finish is looked at first and wins if both flags are set.
      result = table.finish ? RoundResult::Finish : RoundResult::Lost;
      if (hooks.afterRoundEnd) hooks.afterRoundEnd(result);
      break;
    }
  }
  // Both null objects are locals of this function, so the engine must let go of them before it
  // returns.
  engine.setRenderer(nullptr);
  engine.setAudio(nullptr);
  if (judged) {
    RoundSummary s;
    s.level = *o.roundLevel;
    s.round = *o.roundNumber;
    s.stars = progress::record(s.level, s.round).stars;
    s.seconds = engine.scaledTime() - startTime;
    s.frame = static_cast<long>(engine.frameCount() - startFrame);
    s.result = result;
    out << formatSummary(s) << std::endl;
    if (hooks.afterSummary) hooks.afterSummary();
  }
  game.commitStore();
  // Progress that never reached the device is a failed run, whatever the round did: say so.
  const size_t unsaved = engine.store().unsavedCount();
  if (unsaved > 0) {
    const std::string notice = engine.store().notice();
    std::cerr << "starlane: " << unsaved << (unsaved == 1 ? " change" : " changes")
              << " to the progress could not be saved" << (notice.empty() ? "" : " (" + notice + ")") << std::endl;
  }
  const int failed = unsaved > 0 ? 1 : 0;
  if (!judged) return failed;
  const int code = exitCodeFor(result);
  // The round's own code comes first: a lost round with unsaved progress returns 3, a finished one
  // with unsaved progress returns 1.
  return code == 0 ? failed : code;
}
