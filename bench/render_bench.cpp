// CPU cost of one rendered frame of a busy round at 540x960 on the OpenGL renderer: a few hundred
// objects, translucent gates, a burst, the ball's shadow and a HUD with text and icons.
// Needs a display (run under xvfb-run when there is none).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "../tests/render/gl_context.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"

namespace {

struct World {
  HiddenGlWindow window;
  GlRenderer renderer{STARLANE_TEST_ASSETS};
  ScriptRegistry reg;
  Log log;
  Engine engine{reg, log};
  ObjectRef ball;
  bool ok = false;
  std::string error;

  explicit World(int objects) {
    if (!window.open(540, 960)) {
      error = window.error;
      return;
    }
    if (!renderer.init(error)) return;
    renderer.setViewport(540, 960);
    log.setEcho(false);
    engine.setScene(std::make_unique<Scene>());
    engine.setScreenSize({540, 960});
    Scene& s = engine.scene();
    build::camera(s, {0, 4.5f, -7}, 18.0f);
    build::prop(s, "Ground", Mesh::Box, "ground", {0, -0.5f, 60}, {8, 1, 140});
    ball = build::prop(s, "Ball", Mesh::Sphere, "red", {0, 0.5f, 0});
    s.get(ball)->renderer->spin = true;
    s.get(ball)->body = BodyComp{BodyType::Dynamic};
    const char* colours[] = {"yellow", "orange", "red", "blue", "pink", "green", "purple", "black", "white"};
    for (int i = 0; i < objects; ++i) {
      const Mesh mesh = i % 25 == 0 ? Mesh::Star : i % 9 == 0 ? Mesh::Cylinder : Mesh::Box;
      std::string mat = colours[i % 9];
      if (i % 40 == 0) mat += "Gate";
      build::prop(s, "Block", mesh, mat, {float(i % 8) - 3.5f, 0.5f, 6.0f + float(i / 8) * 1.5f}, glm::vec3(0.9f));
    }
    build::prop(s, "Burst", Mesh::Burst, "effect", {1, 0.5f, 3});
    ObjectRef hud = build::panel(s, "Hud", {0.5f, 1.0f}, {1080, 190}, {0.05f, 0.08f, 0.18f, 0.55f});
    for (int k = 0; k < 3; ++k) {
      ObjectRef star = build::panel(s, "Star", {0.4f + 0.1f * k, 0.5f}, {90, 90}, {0, 0, 0, 0}, 0, hud);
      s.get(star)->ui->icon = "star";
    }
    ObjectRef total = build::panel(s, "Total", {0.15f, 0.5f}, {200, 100}, {0, 0, 0, 0}, 0, hud);
    s.get(total)->ui->hasText = true;
    s.get(total)->ui->text = "27";
    ObjectRef pause = build::panel(s, "Pause", {0.9f, 0.5f}, {130, 130}, {1, 1, 1, 0.9f}, 65, hud);
    s.get(pause)->ui->icon = "pause";
    s.get(pause)->ui->hasButton = true;
    ObjectRef stick = build::panel(s, "Stick", {0.5f, 0.15f}, {360, 360}, {0, 0, 0, 0});
    s.get(stick)->ui->joystick = true;
    for (int i = 0; i < 3; ++i) renderer.render(engine.renderFrame(), s);
    glFinish();
    ok = true;
  }
  void step() {
    engine.scene().get(ball)->transform.position.z += 0.05f;
    renderer.render(engine.renderFrame(), engine.scene());
  }
};

// The renderer's own work per frame: collecting, sorting, uploading and issuing the draws.
void BM_RenderFrameSubmit(benchmark::State& state) {
  World w(int(state.range(0)));
  if (!w.ok) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  for (auto _ : state) {
    w.step();
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RenderFrameSubmit)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// The whole frame including the driver finishing it (on a software rasteriser this is its cost too).
void BM_RenderFrameFinished(benchmark::State& state) {
  World w(int(state.range(0)));
  if (!w.ok) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  // Name the rasteriser: figures from software GL and from a GPU are not comparable.
  state.SetLabel(w.renderer.glRendererName());
  for (auto _ : state) {
    w.step();
    glFinish();
  }
}
BENCHMARK(BM_RenderFrameFinished)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
