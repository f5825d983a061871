// Rounds played as people play them rather than as the exact autopilot does: no steering at all,
// the stick held back, a stick held steady over a turning platform entered anywhere across the
// course, and a drifting, late hand. Every round ends, and the fair ones can still be finished.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "app/back_key.hpp"
#include "round/rider_turn.hpp"
#include "round_play.hpp"

namespace {

constexpr long kFramesFor120s = 120 * 60 + 10;  // a few frames before the go button takes effect

struct RoundId {
  int level;
  int round;
};

std::vector<RoundId> allRounds() {
  std::vector<RoundId> out;
  for (int level = 1; level <= 3; ++level)
    for (int round = 1; round <= 10; ++round) out.push_back({level, round});
  return out;
}

// The ball by its tag: its path changes while a platform carries it.
ObjectRef findBall(const Scene& scene) {
  for (ObjectRef r : scene.order())
    if (const Object* o = scene.get(r); o && o->tag == "Player") return r;
  return {};
}

std::string roundName(const RoundId& r) { return "Round" + std::to_string(r.level) + "_" + std::to_string(r.round); }

// Presses GO once it is shown, then holds the device stick at one place for the whole round.
class HeldStick : public InputSource {
 public:
  HeldStick(float horizontal, float vertical) : horizontal_(horizontal), vertical_(vertical) {}
  void poll(InputFrame& frame, InputState& state) override {
    state.deviceHorizontal = 0.0f;
    state.deviceVertical = 0.0f;
    if (!frame.scene) return;
    if (frame.timeScale == 0.0f) {
      if (auto go = backkey::shownButton(*frame.scene, "GOButton")) state.namedPresses.push_back(*go);
      return;
    }
    state.deviceHorizontal = horizontal_;
    state.deviceVertical = vertical_;
  }

 private:
  float horizontal_;
  float vertical_;
};

// Plays one round with `input` in place of the devices, for at most `cap` frames; with
// `runOn`, that many frames more after a finish. The progress table is left as the play left it.
scenetest::Played play(const RoundId& id, InputSource& input, long cap, const std::function<void(Engine&)>& each = {},
                       long runOn = 0) {
  progress::resetForTests();
  scenetest::ScratchDir dir;
  RunOptions options = scenetest::roundOptions(id.level, id.round, dir.path);
  options.autoplay = false;
  Game game(options);
  game.log().setEcho(false);
  std::string error;
  EXPECT_TRUE(game.start(error)) << error;
  game.setDeviceInput(&input);
  scenetest::Played p = scenetest::playToEnd(game, cap, each);
  if (runOn > 0 && p.result == RoundResult::Finish) {
    NullRenderer renderer;
    NullAudio audio;
    game.engine().setRenderer(&renderer);
    game.engine().setAudio(&audio);
    for (long i = 0; i < runOn; ++i) {
      game.frame(game.options().fixedStep);
      if (each) each(game.engine());
    }
    game.engine().setRenderer(nullptr);
    game.engine().setAudio(nullptr);
  }
  return p;
}

class EveryRoundEnds : public ::testing::TestWithParam<RoundId> {
 protected:
  void TearDown() override { progress::resetForTests(); }
};

// Without steering the ball meets a stone or a wall, or is left behind the camera; held back it
// falls out of view behind. Either way the round is over well inside two minutes.
TEST_P(EveryRoundEnds, WithNoSteeringAndWithTheStickHeldBack) {
  const struct {
    const char* what;
    float vertical;
  } cases[] = {{"no steering", 0.0f}, {"stick held back", -1.0f}};
  for (const auto& c : cases) {
    HeldStick stick(0.0f, c.vertical);
    const scenetest::Played p = play(GetParam(), stick, kFramesFor120s);
    EXPECT_NE(p.result, RoundResult::OutOfFrames) << c.what << ": still going after " << p.seconds << " s";
    EXPECT_LE(p.seconds, 120.0) << c.what;
    EXPECT_EQ(p.errors, 0u) << c.what << ": " << p.firstError;
    std::printf("round %d-%d, %s: %s after %.1f s\n", GetParam().level, GetParam().round, c.what,
                p.result == RoundResult::Finish ? "finished" : "lost", p.seconds);
  }
}

// The autopilot to the finish, then the stick pushed hard one way: the area past the finish
// holds the ball, so the won round cannot also be lost.
class FinishThenSteer : public InputSource {
 public:
  FinishThenSteer(float h, float v) : after_(h, v) {}
  void poll(InputFrame& frame, InputState& state) override {
    if (progress::table().finish) after_.poll(frame, state);
    else pilot_.poll(frame, state);
  }

 private:
  Autopilot pilot_;
  HeldStick after_;
};

TEST_P(EveryRoundEnds, OnceFinishedTheBallCannotBeLost) {
  const struct { float h, v; } sticks[] = {{1.0f, 0.0f}, {-1.0f, -1.0f}};
  for (const auto& stick : sticks) {
    FinishThenSteer input(stick.h, stick.v);
    long afterFinish = 0;
    const scenetest::Played p = play(
        GetParam(), input, kHeadlessFrameCap,
        [&](Engine&) {
          if (progress::table().finish) ++afterFinish;
        },
        12 * 60);
    EXPECT_TRUE(progress::table().finish) << "stick " << stick.h << ", " << stick.v;
    EXPECT_GE(afterFinish, 12 * 60);
    EXPECT_FALSE(progress::table().gameOverBool) << "lost after the finish, stick " << stick.h << ", " << stick.v;
  }
}

INSTANTIATE_TEST_SUITE_P(All, EveryRoundEnds, ::testing::ValuesIn(allRounds()),
                         [](const ::testing::TestParamInfo<RoundId>& i) { return roundName(i.param); });

// The autopilot, except over turning platforms: it comes to each one at `entryX` and, from the
// moment the platform carries the ball until it lets go, holds the stick at (h, v). Off the
// platforms it brings the ball back under the camera, as a player makes up ground held back.
class PlatformRider : public InputSource {
 public:
  PlatformRider(float entryX, float h, float v) : entryX_(entryX), h_(h), v_(v) {}
  void poll(InputFrame& frame, InputState& state) override {
    pilot_.poll(frame, state);
    if (!frame.scene) return;
    const Scene& scene = *frame.scene;
    const ObjectRef ball = findBall(scene);
    const Object* b = scene.get(ball);
    if (!b) return;
    if (const Object* parent = scene.get(b->transform.parent); parent && carries(*parent)) {
      state.deviceHorizontal = h_;
      state.deviceVertical = v_;
      rode_ = true;
      return;
    }
    const WorldPose pose = scene.world(ball);
    for (ObjectRef r : scene.order()) {
      const Object* o = scene.get(r);
      if (!o || !carries(*o)) continue;
      // From 18 units before the disc's centre up to where it takes the ball: head for the entry.
      const float before = scene.world(r).position.z - pose.position.z;
      if (before > 8.0f && before < 18.0f) {
        state.deviceHorizontal = Autopilot::steer(pose.rotation, pose.position.x, entryX_, 1.5f);
        return;
      }
    }
  }
  bool rode() const { return rode_; }

 private:
  static Autopilot::Tuning pacing() {
    Autopilot::Tuning t;
    t.pace = Autopilot::Tuning::human(0).pace;
    return t;
  }
  static bool carries(const Object& o) {
    for (const auto& s : o.scripts)
      if (dynamic_cast<const RiderTurn*>(s.get())) return true;
    return false;
  }
  Autopilot pilot_{pacing()};
  float entryX_, h_, v_;
  bool rode_ = false;
};

struct RideCase {
  RoundId round;
  float entryX;
  float h;
  float v;
};

std::vector<RideCase> rideCases() {
  const float sticks[] = {-0.3f, -0.1f, 0.0f, 0.1f, 0.3f};
  const float entries[] = {-3.5f, -1.75f, 0.0f, 1.75f, 3.5f};
  std::vector<RideCase> out;
  for (const RoundId r : {RoundId{3, 3}, RoundId{3, 9}, RoundId{3, 10}})
    for (const float x : entries) {
      for (const float v : sticks) out.push_back({r, x, 0.0f, v});
      for (const float h : sticks)
        if (h != 0.0f) out.push_back({r, x, h, 0.0f});
    }
  return out;
}

std::string number(float f) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d", f < 0 ? "m" : "p", int(std::lround(std::abs(f) * 100)));
  return buf;
}

class TurningPlatforms : public ::testing::TestWithParam<RideCase> {
 protected:
  void TearDown() override { progress::resetForTests(); }
};

// Every platform of the round is ridden this way in one play; the round can still be finished
// with all its stars, so none of them sent the ball off the course or off its heading.
TEST_P(TurningPlatforms, ASteadyStickFromAnyEntryLeavesTheRoundFinishable) {
  const RideCase c = GetParam();
  PlatformRider rider(c.entryX, c.h, c.v);
  float worstHeading = 0.0f;
  const scenetest::Played p = play(c.round, rider, kHeadlessFrameCap, [&](Engine& engine) {
    const Scene& scene = engine.scene();
    const ObjectRef ball = findBall(scene);
    const Object* b = scene.get(ball);
    if (!b || scene.alive(b->transform.parent)) return;
    const glm::vec3 fwd = scene.world(ball).rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    worstHeading = std::max(worstHeading, std::abs(fwd.x));
  });
  EXPECT_TRUE(rider.rode());
  EXPECT_EQ(p.result, RoundResult::Finish) << "after " << p.seconds << " s";
  EXPECT_LT(worstHeading, 0.01f) << "sideways part of the ball's heading after a platform";
  EXPECT_EQ(p.errors, 0u) << p.firstError;
}

INSTANTIATE_TEST_SUITE_P(All, TurningPlatforms, ::testing::ValuesIn(rideCases()),
                         [](const ::testing::TestParamInfo<RideCase>& i) {
                           return roundName(i.param.round) + "_at" + number(i.param.entryX) + "_h" + number(i.param.h) +
                                  "_v" + number(i.param.v);
                         });

class HumanAutopilot : public ::testing::TestWithParam<RoundId> {
 protected:
  void TearDown() override { progress::resetForTests(); }
};

// The route flown with a slowly drifting hand (up to 0.2 on each axis) that reacts 0.15 s late.
// Level 1 teaches, so it must forgive that hand: at least 9 plays in 10. Later rounds report
// their rate.
TEST_P(HumanAutopilot, FinishRateOverTenSeeds) {
  const RoundId id = GetParam();
  int finished = 0;
  std::string lost;
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    Autopilot human(Autopilot::Tuning::human(seed));
    const scenetest::Played p = play(id, human, kHeadlessFrameCap);
    EXPECT_NE(p.result, RoundResult::OutOfFrames) << "seed " << seed;
    EXPECT_EQ(p.errors, 0u) << "seed " << seed << ": " << p.firstError;
    if (p.result == RoundResult::Finish) ++finished;
    else lost += " " + std::to_string(seed) + "@" + std::to_string(int(p.seconds)) + "s";
  }
  std::printf("human-like autopilot, round %d-%d: %d/10 finished%s%s\n", id.level, id.round, finished,
              lost.empty() ? "" : "; lost:", lost.c_str());
  RecordProperty("finished", finished);
  if (id.level == 1) {
    EXPECT_GE(finished, 9) << "lost:" << lost;
  }
}

INSTANTIATE_TEST_SUITE_P(All, HumanAutopilot, ::testing::ValuesIn(allRounds()),
                         [](const ::testing::TestParamInfo<RoundId>& i) { return roundName(i.param); });

// The on-screen joystick under a thumb: the knob follows it both ways, Fire is held by a second
// finger where the round fires, and the ball takes the same stars to the same end as with the
// device stick, for the exact hand and for a late, drifting one.
TEST(ThumbAutopilot, PlaysTheRoundAsTheDeviceStickDoes) {
  const struct {
    RoundId id;
    bool human;
    bool fires;
  } cases[] = {{{1, 4}, false, false},
               {{2, 3}, false, true},
               {{3, 6}, false, true},
               {{3, 8}, false, false},
               {{1, 2}, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(roundName(c.id) + (c.human ? " (human)" : ""));
    Autopilot::Tuning tuning = c.human ? Autopilot::Tuning::human(3) : Autopilot::Tuning{};
    Autopilot device(tuning);
    const scenetest::Played byStick = play(c.id, device, kHeadlessFrameCap);
    tuning.thumb = true;
    Autopilot thumb(tuning);
    glm::vec2 low{0.0f}, high{0.0f};
    int fired = 0;
    const scenetest::Played byThumb = play(c.id, thumb, kHeadlessFrameCap, [&](Engine& engine) {
      const Scene& scene = engine.scene();
      for (ObjectRef r : scene.order())
        if (const Object* o = scene.get(r); o && o->ui && o->ui->joystick) {
          low = glm::min(low, o->ui->knob);
          high = glm::max(high, o->ui->knob);
          // What the stick gives the round is what the knob shows.
          EXPECT_EQ(engine.input().joystickHorizontal, o->ui->knob.x);
        }
      if (engine.input().uiFire) ++fired;
      EXPECT_EQ(engine.input().deviceHorizontal, 0.0f);
      EXPECT_FALSE(engine.input().deviceFire);
    });
    EXPECT_EQ(byThumb.result, byStick.result);
    EXPECT_EQ(byThumb.stars, byStick.stars);
    EXPECT_NEAR(byThumb.seconds, byStick.seconds, 0.5);
    EXPECT_EQ(byThumb.errors, 0u) << byThumb.firstError;
    EXPECT_LT(low.x, -0.2f);
    EXPECT_GT(high.x, 0.2f);
    EXPECT_EQ(fired > 0, c.fires) << fired << " frames fired";
  }
}

}  // namespace
