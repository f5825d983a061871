// Play through the window loop's own stepping (Game::advance and its accumulator) with uneven
// display frame times: every round still finishes with its three stars, and a recording made
// that way plays back headless to exactly the same end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "app/back_key.hpp"
#include "app/game.hpp"
#include "app/headless_runner.hpp"
#include "platform/audio/audio.hpp"
#include "platform/render/renderer.hpp"
#include "program_runner.hpp"
#include "progress/progress_table.hpp"
#include "scenes/round_play.hpp"

namespace {

constexpr double kFastest = 1.0 / 144.0;
constexpr double kSlowest = 1.0 / 30.0;

// Counts drawings of a scene whose scripts had not started yet: there must be none.
struct FreshProbe : Renderer {
  const Engine* owner = nullptr;
  int fresh = 0;
  void render(const RenderFrame&, const Scene&) override { fresh += owner->sceneFresh() ? 1 : 0; }
};

using scenetest::roundOptions;

struct Outcome {
  int level = 0, round = 0, seed = 0;
  int result = static_cast<int>(RoundResult::OutOfFrames);
  int stars = 0;
  int freshDrawn = 0;
  long steps = 0;
  long endStep = 0;  // the step in which the round ended
  double seconds = 0;
};

// Runs displayed frames of random length until the round ends; `each` sees the game after each.
Outcome playJittered(Game& game, unsigned seed, const std::function<void(Game&, std::mt19937&)>& each = {}) {
  FreshProbe probe;
  NullAudio audio;
  Engine& engine = game.engine();
  probe.owner = &engine;
  engine.setRenderer(&probe);
  engine.setAudio(&audio);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> frameTime(kFastest, kSlowest);
  Outcome out;
  const double start = engine.scaledTime();
  const progress::Table& t = progress::table();
  const auto ended = [&t] { return t.finish || t.gameOverBool; };
  const auto noteEnd = [&](float) {
    if (!out.endStep && ended()) out.endStep = out.steps;
    ++out.steps;
  };
  while (out.steps < kHeadlessFrameCap) {
    if (each) each(game, rng);
    game.advance(frameTime(rng), noteEnd);
    if (!out.endStep && ended()) out.endStep = out.steps;
    if (t.finish) {
      out.result = static_cast<int>(RoundResult::Finish);
      break;
    }
    if (t.gameOverBool) {
      out.result = static_cast<int>(RoundResult::Lost);
      break;
    }
  }
  engine.setRenderer(nullptr);
  engine.setAudio(nullptr);
  game.commitStore();
  out.seconds = engine.scaledTime() - start;
  out.freshDrawn = probe.fresh;
  return out;
}

Outcome playRound(int level, int round, unsigned seed) {
  progress::resetForTests();
  apptest::TempDir dir;
  RunOptions o = roundOptions(level, round, dir.path);
  Game game(o);
  game.log().setEcho(false);
  std::string error;
  if (!game.start(error)) return Outcome{level, round, static_cast<int>(seed), -1};
  Outcome out = playJittered(game, seed * 7919u + static_cast<unsigned>(10 * level + round));
  out.level = level;
  out.round = round;
  out.seed = static_cast<int>(seed);
  out.stars = progress::record(level, round).stars;
  return out;
}

// The rounds use process-wide progress, so each worker is a process of its own: forked, it
// plays its share of the runs and writes their outcomes back through a pipe.
std::vector<Outcome> playAllInWorkers(const std::vector<std::array<int, 3>>& runs) {
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::pair<pid_t, int>> children;
  for (unsigned w = 0; w < workers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (size_t i = w; i < runs.size(); i += workers) {
        const Outcome o = playRound(runs[i][0], runs[i][1], static_cast<unsigned>(runs[i][2]));
        if (write(fds[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(2);
      }
      _exit(0);
    }
    close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  std::vector<Outcome> all;
  for (auto [pid, fd] : children) {
    Outcome o;
    while (read(fd, &o, sizeof o) == static_cast<ssize_t>(sizeof o)) all.push_back(o);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid << " status " << status;
  }
  return all;
}

TEST(FixedStepPlay, EveryRoundFinishesWithThreeStarsAtAnyDisplayRate) {
  constexpr int kSeeds = 5;
  std::vector<std::array<int, 3>> runs;
  for (int seed = 1; seed <= kSeeds; ++seed)
    for (int level = 1; level <= 3; ++level)
      for (int round = 1; round <= 10; ++round) runs.push_back({level, round, seed});
  const std::vector<Outcome> all = playAllInWorkers(runs);
  ASSERT_EQ(all.size(), runs.size());
  int good = 0;
  for (const Outcome& o : all) {
    const bool ok = o.result == static_cast<int>(RoundResult::Finish) && o.stars == 3;
    good += ok ? 1 : 0;
    EXPECT_TRUE(ok) << "round " << o.level << "-" << o.round << " seed " << o.seed << ": result " << o.result
                    << ", stars " << o.stars << " after " << o.seconds << " s";
    EXPECT_EQ(o.freshDrawn, 0) << "round " << o.level << "-" << o.round << " drawn before its scripts started";
    // A step is 1/60 s of play whatever the display did.
    EXPECT_NEAR(o.seconds, o.steps / 60.0, 0.5) << "round " << o.level << "-" << o.round;
  }
  std::printf("fixed-step play: %d of %zu runs (30 rounds x %d seeds) finished with 3 stars\n", good, all.size(),
              kSeeds);
}

// A player whose stick moves between displayed frames, not steps, and who presses GO when it
// shows: what a recording must capture step by step.
struct JitteryPlayer : InputSource {
  float h = 0.0f, v = 0.0f;
  bool fire = false;
  void poll(InputFrame& frame, InputState& s) override {
    s.deviceHorizontal = h;
    s.deviceVertical = v;
    s.deviceFire = fire;
    if (frame.scene && frame.timeScale == 0.0f)
      if (auto go = backkey::shownButton(*frame.scene, "GOButton")) s.namedPresses.push_back(*go);
  }
};

struct EndState {
  long endStep = 0;
  double seconds = 0;
  glm::vec3 ball{0.0f};
  glm::vec3 camera{0.0f};
  int stars = 0;
  bool finish = false, gameOver = false;
};

EndState endState(Game& game, long endStep) {
  EndState e;
  e.endStep = endStep;
  e.seconds = game.engine().scaledTime();
  const Scene& scene = game.engine().scene();
  // The ball by its tag: riding a platform it is that platform's child.
  for (ObjectRef r : scene.order())
    if (scene.get(r)->tag == "Player") e.ball = scene.world(r).position;
  if (const ObjectRef rig = scene.findPath("CameraRig"); scene.alive(rig)) e.camera = scene.world(rig).position;
  e.finish = progress::table().finish;
  e.gameOver = progress::table().gameOverBool;
  e.stars = progress::table().starsNumber;
  return e;
}

TEST(FixedStepPlay, ALiveRunAndItsPlaybackEndIdentically) {
  for (const auto& [level, round] : {std::pair{1, 3}, std::pair{2, 4}, std::pair{3, 3}}) {
    SCOPED_TRACE(std::to_string(level) + "-" + std::to_string(round));
    apptest::TempDir dir;
    const auto recording = dir.path / "run.txt";
    EndState live;
    long liveSteps = 0;
    {
      progress::resetForTests();
      RunOptions o = roundOptions(level, round, dir.path / "live");
      o.autoplay = false;  // the player plays, not the autopilot
      o.recordFile = recording.string();
      Game game(o);
      game.log().setEcho(false);
      std::string error;
      ASSERT_TRUE(game.start(error)) << error;
      JitteryPlayer player;
      game.setDeviceInput(&player);
      const Outcome out = playJittered(game, 42u + static_cast<unsigned>(round), [&](Game&, std::mt19937& rng) {
        // Every so often the thumb moves: a new stick and fire state for the coming frames.
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
          player.h = std::uniform_real_distribution<float>(-0.6f, 0.6f)(rng);
          player.v = std::uniform_real_distribution<float>(-0.3f, 0.3f)(rng);
          player.fire = !player.fire;
        }
      });
      live = endState(game, out.endStep);
      liveSteps = out.steps;
    }
    ASSERT_TRUE(live.finish || live.gameOver) << "the live run did not end";
    // Played back headless, one recorded step per frame, every step of the recording.
    EndState played;
    {
      progress::resetForTests();
      RunOptions o = roundOptions(level, round, dir.path / "played");
      o.autoplay = false;  // the player plays, not the autopilot
      o.inputFile = recording.string();
      Game game(o);
      game.log().setEcho(false);
      std::string error;
      ASSERT_TRUE(game.start(error)) << error;
      ASSERT_EQ(static_cast<long>(game.playbackLength()), liveSteps);
      long endStep = 0;
      for (long i = 0; i < liveSteps; ++i) {
        game.frame(o.fixedStep);
        if (!endStep && (progress::table().finish || progress::table().gameOverBool)) endStep = i + 1;
      }
      played = endState(game, endStep);
    }
    EXPECT_EQ(played.endStep, live.endStep);
    EXPECT_EQ(played.camera, live.camera);
    EXPECT_EQ(played.seconds, live.seconds);
    EXPECT_EQ(played.ball, live.ball) << "the ball ended elsewhere";
    EXPECT_EQ(played.finish, live.finish);
    EXPECT_EQ(played.gameOver, live.gameOver);
    EXPECT_EQ(played.stars, live.stars);
  }
}

}  // namespace
