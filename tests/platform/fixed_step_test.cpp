// The fixed step: real frame times become whole steps, drawn poses blend the last two steps
// without smearing jumps, and repeated calls keep to their schedule under uneven steps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"
#include "platform/step_accumulator.hpp"

namespace {

constexpr double kStep = 1.0 / 60.0;

// Steps run for `frames` displayed frames of `frameTime` seconds each.
std::vector<int> stepsPerFrame(StepAccumulator& acc, double frameTime, int frames) {
  std::vector<int> out;
  for (int i = 0; i < frames; ++i) out.push_back(acc.add(frameTime));
  return out;
}

TEST(StepAccumulator, DisplayRatesGiveStepsAtTheFixedRateInEvenPortions) {
  struct Case {
    double hz;
    int least, most;  // steps in any one displayed frame
  };
  for (const Case c : {Case{60, 1, 1}, Case{30, 2, 2}, Case{144, 0, 1}, Case{90, 0, 1}, Case{40, 1, 2}}) {
    SCOPED_TRACE(c.hz);
    StepAccumulator acc(kStep);
    const int frames = static_cast<int>(c.hz * 10);  // ten seconds
    const std::vector<int> steps = stepsPerFrame(acc, 1.0 / c.hz, frames);
    int total = 0;
    for (int n : steps) {
      EXPECT_GE(n, c.least);
      EXPECT_LE(n, c.most);
      total += n;
    }
    EXPECT_NEAR(total, 600, 1);
    EXPECT_GE(acc.alpha(), 0.0);
    EXPECT_LT(acc.alpha(), 1.0);
  }
}

TEST(StepAccumulator, StallsAreClampedAndUnusableTimesAddNothing) {
  StepAccumulator acc(kStep, 0.1);
  EXPECT_EQ(acc.add(0.5), 6);  // a half-second stall runs 0.1 s of steps, not thirty
  EXPECT_EQ(acc.add(5.0), 6);
  for (double bad : {-1.0, std::nan(""), -HUGE_VAL}) EXPECT_EQ(acc.add(bad), 0);
  EXPECT_NEAR(acc.pending(), 0.0, 1e-9);
  // A whole step's time, with rounding on the short side, is still one step.
  EXPECT_EQ(acc.add(kStep - 1e-9), 1);
  EXPECT_EQ(acc.add(kStep * 0.25), 0);
  EXPECT_NEAR(acc.alpha(), 0.25, 1e-6);
}

TEST(StepAccumulator, ABorrowedStepIsPaidBackByTheNextFrames) {
  StepAccumulator acc(kStep);
  acc.borrow();
  EXPECT_EQ(acc.alpha(), 0.0);
  int total = 0;
  for (int i = 0; i < 60; ++i) total += acc.add(kStep);
  EXPECT_EQ(total, 59);  // one second of frames and the borrowed step make 60 steps
}

// Moves its object one unit along x and turns it 10 degrees about y per step; jumps 50 units
// in step `jumpAt`; hides `other` in step `hideAt` and shows it again, a little further on, in
// step `showAt`.
struct Walker : ScriptBase<Walker> {
  int n = 0;
  int jumpAt = -1;
  int hideAt = -1;
  int showAt = -1;
  ObjectRef other;
  void Update() override {
    ++n;
    Object* o = scene().get(gameObject);
    o->transform.position.x += n == jumpAt ? 50.0f : 1.0f;
    o->transform.rotation = glm::angleAxis(glm::radians(10.0f * n), glm::vec3(0, 1, 0));
    if (n == hideAt) SetActive(other, false);
    if (n == showAt) {
      scene().get(other)->transform.position.x += 1.5f;
      SetActive(other, true);
    }
  }
};

// Draws nothing; keeps the poses the engine hands out for drawing.
struct PoseProbe : Renderer {
  std::vector<ObjectRef> refs;
  std::vector<WorldPose> drawn;
  double time = 0;
  void render(const RenderFrame& frame, const Scene&) override {
    time = frame.drawnTime;
    drawn.clear();
    for (ObjectRef r : refs) drawn.push_back(frame.poses.drawnPose(r));
  }
};

struct Interpolation : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  PoseProbe probe;
  void SetUp() override {
    log.setEcho(false);
    STARLANE_SCRIPT(reg, Walker)
        .STARLANE_FIELD(Walker, jumpAt)
        .STARLANE_FIELD(Walker, hideAt)
        .STARLANE_FIELD(Walker, showAt)
        .STARLANE_FIELD(Walker, other);
    engine = std::make_unique<Engine>(reg, log);
    engine->setRenderer(&probe);
    engine->setInterpolation(true);
    engine->setScene(loadSceneText(reg, ".", R"({"objects":[
      {"name":"W","renderer":{"mesh":"sphere","material":"red"},
       "scripts":[{"type":"Walker","fields":{"jumpAt":5,"hideAt":2,"showAt":4,"other":"Late"}}],
       "children":[{"name":"Child","position":[0,0,2],"renderer":{"mesh":"box","material":"blue"}}]},
      {"name":"Late","renderer":{"mesh":"box","material":"green"}}]})",
                                   "t.json"));
    for (const char* p : {"W", "W/Child", "Late"}) probe.refs.push_back(engine->scene().findPath(p));
  }
  const WorldPose& drawn(int i, float alpha) {
    engine->render(alpha);
    return probe.drawn[static_cast<size_t>(i)];
  }
};

TEST_F(Interpolation, DrawnPosesBlendTheLastTwoStepsAndChildrenFollow) {
  EXPECT_TRUE(engine->sceneFresh());
  engine->step(1 / 60.f);  // x = 1, 10 degrees
  EXPECT_FALSE(engine->sceneFresh());
  EXPECT_FLOAT_EQ(drawn(0, 0.5f).position.x, 1.0f) << "a first step has nothing to blend from";
  engine->step(1 / 60.f);  // x = 2, 20 degrees
  EXPECT_FLOAT_EQ(drawn(0, 0.25f).position.x, 1.25f);
  EXPECT_FLOAT_EQ(drawn(0, 1.0f).position.x, 2.0f);
  EXPECT_DOUBLE_EQ(probe.time, engine->scaledTime());
  drawn(0, 0.25f);
  EXPECT_NEAR(probe.time, engine->scaledTime() - 0.75 / 60.0, 1e-9) << "time-keyed animations lag the poses";
  const glm::quat half = drawn(0, 0.5f).rotation;
  EXPECT_NEAR(glm::degrees(glm::angle(half)), 15.0f, 1e-3f);
  // The child rides along the blended parent: its own path, not a straight cut.
  const WorldPose child = drawn(1, 0.5f);
  const glm::vec3 at15 =
      glm::vec3(1.5f, 0, 0) + glm::angleAxis(glm::radians(15.0f), glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 2);
  EXPECT_LT(glm::distance(child.position, at15), 0.01f);
  // Without interpolation (headless) the last step is drawn as it stands.
  engine->setInterpolation(false);
  EXPECT_FLOAT_EQ(drawn(0, 0.25f).position.x, 2.0f);
}

TEST_F(Interpolation, ObjectsThatAppearOrJumpAreDrawnWhereTheyAre) {
  for (int i = 0; i < 4; ++i) engine->step(1 / 60.f);  // Late hidden in step 2, back in step 4
  ASSERT_TRUE(engine->scene().activeInHierarchy(probe.refs[2]));
  EXPECT_FLOAT_EQ(drawn(2, 0.0f).position.x, 1.5f) << "drawn from where it was before it was hidden";
  engine->step(1 / 60.f);  // step 5: W jumps from 4 to 54
  EXPECT_FLOAT_EQ(drawn(0, 0.0f).position.x, 54.0f) << "a jump was smeared across the screen";
  engine->step(1 / 60.f);
  EXPECT_FLOAT_EQ(drawn(0, 0.5f).position.x, 54.5f);
  // A scene replaced at a step's end is fresh until it has had a step of its own.
  engine->setScene(std::make_unique<Scene>());
  EXPECT_TRUE(engine->sceneFresh());
}

// Records the scaled time of each call.
struct Clockwork : ScriptBase<Clockwork> {
  float every = 0.25f;
  std::vector<double> calls;
  double startedAt = 0;
  void Start() override {
    startedAt = engine->scaledTime();
    InvokeRepeating("Tick", every, every);
  }
  void Tick() { calls.push_back(engine->scaledTime()); }
};

TEST(TimedCalls, RepeatedCallsStayOnTheirScheduleUnderUnevenSteps) {
  for (const float every : {0.25f, 0.03f}) {
    SCOPED_TRACE(every);
    ScriptRegistry reg;
    STARLANE_SCRIPT(reg, Clockwork).STARLANE_FIELD(Clockwork, every).STARLANE_METHOD(Clockwork, Tick);
    Log log;
    log.setEcho(false);
    Engine engine(reg, log);
    engine.setScene(loadSceneText(reg, ".",
                                  R"({"objects":[{"name":"C","scripts":[{"type":"Clockwork","fields":{"every":)" +
                                      std::to_string(every) + "}}]}]}",
                                  "t.json"));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dt(0.004f, 0.05f);
    std::vector<double> stepEnds;
    for (int i = 0; i < 2000; ++i) {
      engine.step(dt(rng));
      stepEnds.push_back(engine.scaledTime());
    }
    const auto& c = static_cast<Clockwork&>(*engine.scene().get(engine.scene().findPath("C"))->scripts[0]);
    // Call k is due at start + k * interval and comes in the first step that reaches that time;
    // a schedule counted from each call's own moment would slip a little later every time.
    const double interval = every;
    size_t expected = 0;
    while (c.startedAt + (expected + 1) * interval <= stepEnds.back()) ++expected;
    ASSERT_EQ(c.calls.size(), expected);
    ASSERT_GT(expected, 100u);
    size_t step = 0;
    for (size_t k = 0; k < c.calls.size(); ++k) {
      const double due = c.startedAt + (k + 1) * interval;
      while (stepEnds[step] + 1e-9 < due) ++step;
      ASSERT_NEAR(c.calls[k], stepEnds[step], 1e-9) << "call " << k + 1 << " due at " << due;
    }
  }
}

}  // namespace
