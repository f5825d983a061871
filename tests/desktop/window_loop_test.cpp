// The window loop driven by SDL events pushed between frames: a click on a menu button in window
// coordinates, Escape through the menu screens, a round paused on focus loss and resumed with
// Escape, the click sound, and a window close.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "app/back_key.hpp"
#include "app/game.hpp"
#include "app/window/desktop_loop.hpp"
#include "backends/sdl_audio/sdl_audio.hpp"
#include "platform/ui/ui_layout.hpp"

namespace fs = std::filesystem;

namespace {

// One step per displayed frame, so the hooks can count on frame numbers.
double steadyDisplay(long) { return 1.0 / 60.0; }

struct Loop : ::testing::Test {
  fs::path dir;
  std::unique_ptr<Game> game;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device with no speaker, so the click can be heard
    dir = fs::temp_directory_path() / ("starlane_loop_" + std::to_string(::getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override {
    game.reset();
    unsetenv("SDL_AUDIODRIVER");
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Starts the game; false when the scene it needs is not in this build.
  bool start(RunOptions o) {
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = dir;
    game = std::make_unique<Game>(o);
    std::string error;
    if (game->start(error)) return true;
    ADD_FAILURE() << error;
    return false;
  }
  Engine& engine() { return game->engine(); }
  bool shown(const char* handler) { return backkey::shownButton(engine().scene(), handler).has_value(); }

  // Pushes a left-button event at the centre of the shown button with `handler`, in window units.
  void pushClick(const char* handler, Uint32 type) {
    const auto path = backkey::shownButton(engine().scene(), handler);
    ASSERT_TRUE(path) << handler;
    std::vector<ui::Item> items;
    ui::layout(engine().scene(), engine().screenSize(), items);
    const ObjectRef ref = engine().scene().findPath(*path);
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    for (const auto& it : items) {
      if (it.ref != ref) continue;
      const glm::vec2 c = it.rect.center() * glm::vec2(w, h) / engine().screenSize();
      SDL_Event e{};
      e.type = type;
      e.button.windowID = SDL_GetWindowID(window);
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(c.x);
      e.button.y = static_cast<int>(c.y);
      SDL_PushEvent(&e);
      return;
    }
    ADD_FAILURE() << handler << " is not laid out";
  }
  // The ball by its tag: riding a platform it is that platform's child.
  ObjectRef ball() {
    for (ObjectRef r : engine().scene().order())
      if (engine().scene().get(r)->tag == "Player") return r;
    return {};
  }
  static void pushKey(SDL_Keycode sym, SDL_Scancode sc) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.sym = sym;
      e.key.keysym.scancode = sc;
      SDL_PushEvent(&e);
    }
  }
};

TEST_F(Loop, MenuClickOpensAPanelAndEscapeWalksBackToTheExitQuestion) {
  RunOptions o;
  o.frames = 20;
  if (!start(o)) return;
  int presses = 0;
  engine().onButtonPressed = [&](const std::string&) { ++presses; };
  bool clickHeard = false;

  DesktopHooks hooks;
  hooks.frameTime = steadyDisplay;
  hooks.beforeFrame = [&](long f) {
    if (f == 2) pushClick("Level1Panel", SDL_MOUSEBUTTONDOWN);
    if (f == 3) pushClick("Level1Panel", SDL_MOUSEBUTTONUP);
    if (f == 6 || f == 9 || f == 12) pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  };
  hooks.afterFrame = [&](long f) {
    // The sound device opens once the first frame is presented, so it never delays that frame.
    if (f == 1) {
      EXPECT_EQ(engine().audio(), nullptr);
    }
    if (f == 2) {
      EXPECT_NE(engine().audio(), nullptr);
    }
    // What the loop asked the mixer for: the clip itself may have played out already.
    if (f == 3)
      if (auto* audio = dynamic_cast<SdlAudio*>(engine().audio())) clickHeard = audio->timesStarted("button") > 0;
    if (f == 5) {
      EXPECT_TRUE(shown("BackButton")) << "the click did not open the level panel";
    }
    if (f == 8) {
      EXPECT_FALSE(shown("BackButton"));
      EXPECT_TRUE(shown("Level1Panel"));
    }
    if (f == 11) {
      EXPECT_TRUE(shown("FalseGameButton")) << "Escape on the main menu asks whether to quit";
    }
    if (f == 14) {
      EXPECT_FALSE(shown("FalseGameButton"));
    }
  };
  EXPECT_EQ(runDesktop(*game, hooks), 0);
  EXPECT_EQ(engine().frameCount(), 20u);
  EXPECT_EQ(presses, 4) << "the loop's click sound must keep the earlier press listener";
  EXPECT_TRUE(clickHeard);
  // The loop leaves the engine as it found it: no renderer, audio or devices of a closed window.
  engine().frame(1 / 60.f);
}

TEST_F(Loop, ARunningRoundPausesOnFocusLossOrSuspensionAndEscapeResumesIt) {
  RunOptions o;
  o.frames = 200;
  o.roundLevel = 1;
  o.roundNumber = 1;
  if (!start(o)) return;

  DesktopHooks hooks;
  hooks.frameTime = steadyDisplay;
  hooks.beforeFrame = [&](long f) {
    if (f == 2) pushClick("GOButton", SDL_MOUSEBUTTONDOWN);
    if (f == 3) pushClick("GOButton", SDL_MOUSEBUTTONUP);
    if (f == 6) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
      e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
      SDL_PushEvent(&e);
    }
    if (f == 10) pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    if (f == 14) {
      // A phone suspends the app: the pause is carried out while the event is being sent.
      SDL_Event e{};
      e.type = SDL_APP_WILLENTERBACKGROUND;
      SDL_PushEvent(&e);
      EXPECT_EQ(engine().timeScale(), 0.0f) << "the pause waited for a frame that may never come";
      EXPECT_TRUE(shown("ResumeButton"));
      for (Uint32 t : {Uint32(SDL_APP_DIDENTERBACKGROUND), Uint32(SDL_APP_DIDENTERFOREGROUND)}) {
        e.type = t;
        SDL_PushEvent(&e);
      }
    }
    if (f == 16) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  };
  hooks.afterFrame = [&](long f) {
    if (f == 5) {
      EXPECT_EQ(engine().timeScale(), 1.0f) << "the go button was not clicked";
      EXPECT_TRUE(shown("PauseButton"));
    }
    if (f == 8) {
      EXPECT_EQ(engine().timeScale(), 0.0f) << "focus loss did not pause";
      EXPECT_TRUE(shown("ResumeButton"));
    }
    if (f == 12) {
      EXPECT_EQ(engine().timeScale(), 1.0f) << "Escape did not resume";
      EXPECT_FALSE(shown("ResumeButton"));
    }
  };
  EXPECT_EQ(runDesktop(*game, hooks), 0);
  // 15 loop frames and the zero-time one of the suspension; the quit ends the loop before its frame.
  EXPECT_EQ(engine().frameCount(), 16u);
}

// Space, Enter and the controller's A start a round from the keyboard or a pad, through the
// same events and key routing as a player's; no pointer is involved.
TEST_F(Loop, SpaceEnterOrControllerAPressGo) {
  struct Key {
    const char* name;
    std::function<void()> push;
  };
  const Key keys[] = {
      {"Space", [] { pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE); }},
      {"Enter", [] { pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN); }},
      {"controller A",
       [] {
         for (Uint32 type : {Uint32(SDL_CONTROLLERBUTTONDOWN), Uint32(SDL_CONTROLLERBUTTONUP)}) {
           SDL_Event e{};
           e.type = type;
           e.cbutton.which = 0;
           e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
           e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
           SDL_PushEvent(&e);
         }
       }},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    RunOptions o;
    o.frames = 8;
    o.roundLevel = 1;
    o.roundNumber = 1;
    if (!start(o)) return;
    bool waited = false, running = false;
    DesktopHooks hooks;
    hooks.frameTime = steadyDisplay;  // whole steps every frame, however fast the display runs
    hooks.beforeFrame = [&](long f) {
      if (f == 3) k.push();
    };
    hooks.afterFrame = [&](long f) {
      if (f == 2) waited = engine().timeScale() == 0.0f && shown("GOButton");
      // Any frame after the press will do: a window of another test taking the focus later pauses
      // the round again, which says nothing about the key.
      if (f >= 4 && !shown("GOButton") && shown("PauseButton") && engine().timeScale() == 1.0f) running = true;
    };
    EXPECT_EQ(runDesktop(*game, hooks), 0);
    EXPECT_TRUE(waited) << "the round did not wait behind GO";
    EXPECT_TRUE(running) << "the key did not press GO";
    game.reset();
  }
}

}  // namespace

namespace {

TEST_F(Loop, TheScreenFollowsAResizeAndF11TogglesFullscreen) {
  RunOptions o;
  o.frames = 40;
  if (!start(o)) return;
  glm::vec2 resized{0.0f}, full{0.0f}, back{0.0f};
  SDL_Rect display{};
  DesktopHooks hooks;
  hooks.frameTime = steadyDisplay;
  hooks.beforeFrame = [&](long f) {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    if (f == 2) SDL_SetWindowSize(w, 400, 700);
    if (f == 10) {
      SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display);
      pushKey(SDLK_F11, SDL_SCANCODE_F11);
    }
    if (f == 25) pushKey(SDLK_F11, SDL_SCANCODE_F11);
  };
  hooks.afterFrame = [&](long f) {
    if (f == 8) resized = engine().screenSize();
    if (f == 22) full = engine().screenSize();
    if (f == 38) back = engine().screenSize();
  };
  EXPECT_EQ(runDesktop(*game, hooks), 0);
  EXPECT_EQ(resized, glm::vec2(400, 700));
  EXPECT_EQ(full, glm::vec2(display.w, display.h));
  EXPECT_EQ(back, glm::vec2(400, 700));
}

}  // namespace

namespace {

// The window loop with a display whose frames last anything from 1/144 to 1/30 s: the steps
// still come at 1/60 s of play each, and the recording of them plays back headless to exactly
// the same place.
TEST_F(Loop, AJitteredDisplayStepsAtTheFixedRateAndItsRecordingReplaysExactly) {
  RunOptions o;
  o.frames = 180;
  o.roundLevel = 3;
  o.roundNumber = 3;
  o.autoplay = true;
  o.recordFile = (dir / "window.txt").string();
  fs::create_directories(dir);
  if (!start(o)) return;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> display(1.0 / 144.0, 1.0 / 30.0);
  double shown = 0;
  DesktopHooks hooks;
  hooks.frameTime = [&](long f) {
    const double t = display(rng);
    if (f <= *o.frames) shown += t;  // the loop asks for the time of a frame it may not run
    return t;
  };
  EXPECT_EQ(runDesktop(*game, hooks), 0);
  ASSERT_EQ(game->finishRecording(), "");
  const uint64_t steps = engine().frameCount();
  EXPECT_NEAR(static_cast<double>(steps), shown * 60.0, 2.0) << "steps did not follow the display's time";
  const ObjectRef liveBall = ball();
  ASSERT_TRUE(engine().scene().alive(liveBall));
  const glm::vec3 live = engine().scene().world(liveBall).position;
  const double liveTime = engine().scaledTime();
  EXPECT_GT(live.z, 1.0f) << "the round never got going";
  game.reset();

  RunOptions p;
  p.headless = true;
  p.roundLevel = 3;
  p.roundNumber = 3;
  p.inputFile = o.recordFile;
  if (!start(p)) return;
  ASSERT_EQ(game->playbackLength(), steps);
  for (uint64_t i = 0; i < steps; ++i) game->frame(p.fixedStep);
  ASSERT_TRUE(engine().scene().alive(ball()));
  EXPECT_EQ(engine().scene().world(ball()).position, live);
  EXPECT_EQ(engine().scaledTime(), liveTime);
}

}  // namespace
