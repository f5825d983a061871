#include "app/window/desktop_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "app/back_key.hpp"
#include "app/game.hpp"
#include "backends/desktop/gl_attributes.hpp"
#include "backends/desktop/window_icon.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "backends/sdl_audio/sdl_audio.hpp"
#include "backends/sdl_core/sdl_locale.hpp"
#include "backends/sdl_core/sdl_log.hpp"
#include "backends/sdl_input/sdl_input.hpp"

namespace {

constexpr float kCapFrame = 1.0f / 60.0f;  // frame pacing when the display gives no vsync
constexpr int kVsyncProbeFrames = 30;
// Frames this short on average mean the swap did not wait for the display after all (software
// GL under a virtual display says yes and never blocks).
constexpr double kFakeVsync = 0.002;

// STARLANE_TRACE_STARTUP=1: the wall-clock moment the first frame was presented, in microseconds
// since the epoch, on standard error, for bench/startup.sh to take the launch time from.
void traceFirstPresent() {
  const char* trace = SDL_getenv("STARLANE_TRACE_STARTUP");
  if (!trace || *trace != '1') return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  sdlLogLine(LogLevel::Info, "starlane: first frame presented at " +
                                 std::to_string(static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000) +
                                 " us");
}

int fail(const std::string& what) {
  sdlLogLine(LogLevel::Error, "starlane: " + what + "; run with --headless to play without a window");
  return 1;
}

class DesktopLoop {
 public:
  DesktopLoop(Game& game, const DesktopHooks& hooks)
      : game_(game), engine_(game.engine()), options_(game.options()), hooks_(hooks), audio_(game.log()) {}
  ~DesktopLoop() { shutDown(); }

  int run() {
    if (const int rc = open(); rc != 0) return rc;
    const long last = lastFrame();
    uint64_t previous = SDL_GetPerformanceCounter();
    double dt = frameTime(1, options_.screenshotFile.empty() ? kCapFrame : options_.fixedStep);
    long frames = 0;
    while (running_) {
      if (hooks_.beforeFrame && hooked_ <= frames) hooks_.beforeFrame(hooked_ = frames + 1);
      pumpEvents();
      if (!running_) break;
      if (hidden_) {
        waitWhileHidden();
        previous = SDL_GetPerformanceCounter();  // time away is not game time
        continue;
      }
      updateSurface();
      handleBackKey();
      advance(dt);
      ++frames;
      if (hooks_.afterFrame) hooks_.afterFrame(frames);
      if (last > 0 && frames >= last) {
        running_ = false;
        if (!options_.screenshotFile.empty() && !writeScreenshot()) exitCode_ = 1;
      }
      SDL_GL_SwapWindow(window_);
      if (frames == 1) {
        traceFirstPresent();
        if (running_) finishStart();
      }
      if (engine_.quitRequested()) running_ = false;

      uint64_t now = SDL_GetPerformanceCounter();
      double elapsed = static_cast<double>(now - previous) / static_cast<double>(SDL_GetPerformanceFrequency());
      probeVsync(elapsed);
      if (capFrames_ && elapsed < kCapFrame) {
        SDL_Delay(static_cast<Uint32>((kCapFrame - elapsed) * 1000.0));
        now = SDL_GetPerformanceCounter();
        elapsed = static_cast<double>(now - previous) / static_cast<double>(SDL_GetPerformanceFrequency());
      }
      previous = now;
      // A screenshot run is a capture: with the fixed step its frame N shows what a headless run's
      // frame N computes, whatever the machine's speed.
      dt = frameTime(frames + 1, options_.screenshotFile.empty() ? elapsed : options_.fixedStep);
    }
    shutDown();
    return exitCode_;
  }

 private:
  Game& game_;
  Engine& engine_;
  const RunOptions& options_;
  const DesktopHooks& hooks_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool sdl_ = false;
  std::unique_ptr<GlRenderer> renderer_;
  SdlInput input_;
  SdlAudio audio_;
  std::function<void(const std::string&)> previousOnButton_;
  bool wired_ = false;
  bool soundOpen_ = false;
  bool running_ = true;
  bool hidden_ = false;
  bool capFrames_ = false;
  int probeCount_ = 0;
  double probeTotal_ = 0;
  int exitCode_ = 0;
  long hooked_ = 0;                    // the frame whose before-hook has run
  int windowedW_ = 0, windowedH_ = 0;  // the window's size before it went fullscreen

  double frameTime(long frame, double measured) const { return hooks_.frameTime ? hooks_.frameTime(frame) : measured; }

  // Steps of the fixed length as the displayed frame's time asks for, then one drawing between
  // the last two. A screenshot run is a capture instead: one step and its own picture per frame.
  void advance(double elapsed) {
    if (!options_.screenshotFile.empty()) {
      input_.advance(static_cast<float>(elapsed));
      game_.frame(static_cast<float>(elapsed));
      return;
    }
    game_.advance(elapsed, [this](float step) { input_.advance(step); });
  }

  // The frame after which a bounded run stops (a screenshot alone takes the first), 0 for none.
  long lastFrame() const {
    if (options_.frames) return *options_.frames;
    return options_.screenshotFile.empty() ? 0 : 1;
  }

  int open() {
    // The clips are made and the fonts read while the window opens and the first frame is drawn;
    // the sound device is opened once that frame is up.
    audio_.prepare();
    renderer_ = std::make_unique<GlRenderer>(engine_.assetRoot());
    if (!game_.dataDir().empty()) renderer_->setProgramCache(game_.dataDir() / "cache");
    renderer_->prepare(wantsGles());
    // Touches arrive as fingers only; the back key reaches the game instead of closing the app.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // A phone holds the game upright; without the hint SDL turns a resizable window with the sensor.
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
    // Controllers join after the first frame (SDL tells of those already plugged in then).
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      return failOpen(std::string("cannot open a window (") + SDL_GetError() + ")");
    sdl_ = true;
    // Without a display SDL falls back to drawing off screen. That serves a bounded run (a
    // screenshot, --frames) but would leave an endless one playing where nobody can see it.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked) && lastFrame() == 0)
      return failOpen("there is no display to open a window on");

    // The depth and stencil buffers are the window's, chosen as it is made.
    askForGlAttributes(wantsGles());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Starlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                               options_.height, flags);
    if (!window_) return failOpen(std::string("cannot open a window (") + SDL_GetError() + ")");
    windowedW_ = options_.width;
    windowedH_ = options_.height;
    // The UI is laid out in dp: the display's own density unless --dpi stands in for a phone's.
    // Some displays (a virtual one) do not say; the engine's one pixel to the dp stays then.
    float dpi = 0.0f;
    if (options_.dpi || SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(window_)), &dpi, nullptr, nullptr) != 0)
      dpi = 0.0f;
    std::string error;
    if (!makeContext(error)) return failOpen(error);

    if (!renderer_->init(error)) return failOpen(error);  // the message already says the renderer cannot start
    if (wantsGles() && !renderer_->contextIsGles())
      return failOpen("OpenGL ES was asked for but the context is desktop GL");

    // The game has loaded meanwhile; from here on it is this thread's alone.
    const bool started = game_.awaitStart(error);
    if (const int rc = game_.reportStart(started, error)) return rc;
    if (dpi > 0.0f) engine_.setDpi(dpi);

    engine_.setRenderer(renderer_.get());
    game_.setDeviceInput(&input_);
    previousOnButton_ = engine_.onButtonPressed;
    engine_.onButtonPressed = [this](const std::string& path) {
      audio_.play("button", 1.0f, engine_.audioVolume());
      if (previousOnButton_) previousOnButton_(path);
    };
    SDL_AddEventWatch(&DesktopLoop::watchLifecycle, this);
    wired_ = true;
    updateSurface();
    return 0;
  }

  // Sound, the 3D shaders and the window's icon are made ready after the first frame is presented:
  // the player sees the game sooner, and nothing sounds before there is a picture.
  void finishStart() {
    if (soundOpen_) return;
    soundOpen_ = true;
    setWindowIconFromAssets(window_, engine_.assets(), game_.log());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      game_.log().info(std::string("no game controllers: ") + SDL_GetError());
    audio_.open();  // silent when there is no device; it says so once
    engine_.setAudio(&audio_);
    std::string error;
    if (!renderer_->finishStart(error)) {
      fail(error);
      running_ = false;
      exitCode_ = 1;
    }
  }

  // Phones use OpenGL ES 3.0; desktops GL 3.3 core unless --gles or STARLANE_GLES=1 asks for ES.
  bool wantsGles() const {
#ifdef __ANDROID__
    return true;
#else
    const char* env = SDL_getenv("STARLANE_GLES");
    return options_.gles || (env && *env == '1');
#endif
  }

  // A window that cannot open is told after a start that failed: that start's message comes
  // first, as it would have without the window.
  int failOpen(const std::string& what) {
    std::string error;
    const bool started = game_.awaitStart(error);
    if (const int rc = game_.reportStart(started, error)) return rc;
    return fail(what);
  }

  bool makeContext(std::string& error) {
    const bool gles = wantsGles();
    askForGlAttributes(gles);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error = std::string("cannot make an OpenGL ") + (gles ? "ES 3.0" : "3.3") + " context (" + SDL_GetError() + ")";
      return false;
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
      error = std::string("cannot use the OpenGL context (") + SDL_GetError() + ")";
      return false;
    }
    capFrames_ = false;
    if (SDL_GL_SetSwapInterval(1) != 0) {
      SDL_GL_SetSwapInterval(0);
      capFrames_ = true;
    }
    return true;
  }

  // The GL context was lost (a phone coming back from the background, a driver reset): its objects
  // are gone with it. A fresh context is made on the same window and the renderer builds them all
  // again; the round goes on where it was.
  void recoverContext() {
    renderer_->contextLost();
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    std::string error;
    if (!makeContext(error) || !renderer_->restoreContext(error)) {
      fail(error);
      running_ = false;
      exitCode_ = 1;
      return;
    }
    updateSurface();
  }

  void shutDown() {
    if (wired_) {
      SDL_DelEventWatch(&DesktopLoop::watchLifecycle, this);
      // The engine outlives this loop: leave it no pointers into it.
      engine_.setRenderer(nullptr);
      engine_.setAudio(nullptr);
      game_.setDeviceInput(nullptr);
      engine_.onButtonPressed = previousOnButton_;
      wired_ = false;
      game_.commitStore();
    }
    input_.closeControllers();
    renderer_.reset();  // its GL objects go while the context is still current
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdl_) SDL_Quit();
    sdl_ = false;
  }

  // Screen size and pointer positions share the drawable's pixels, which differ from window
  // units on high-DPI screens.
  void updateSurface() {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw <= 0 || dh <= 0) return;
    engine_.setScreenSize({static_cast<float>(dw), static_cast<float>(dh)});
    renderer_->setViewport(dw, dh);
    input_.setSurface({static_cast<float>(w), static_cast<float>(h)}, {static_cast<float>(dw), static_cast<float>(dh)});
  }

  void pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
  }

  void waitWhileHidden() {
    SDL_Event e;
    while (running_ && hidden_ && SDL_WaitEvent(&e)) handle(e);
  }

  void handle(const SDL_Event& e) {
    input_.handleEvent(e);
    switch (e.type) {
      case SDL_QUIT: running_ = false; break;
      case SDL_KEYDOWN:
        if (!e.key.repeat &&
            (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))))
          toggleFullscreen();
        break;
      case SDL_WINDOWEVENT: handleWindow(e.window.event); break;
      case SDL_APP_DIDENTERBACKGROUND:
        hidden_ = true;  // the pause and the commit were done when the event was sent
        break;
      case SDL_APP_DIDENTERFOREGROUND: hidden_ = false; break;
      case SDL_APP_TERMINATING: running_ = false; break;
      case SDL_RENDER_DEVICE_RESET: recoverContext(); break;
      case SDL_APP_LOWMEMORY:
        // Read from the queue, not the watch: on a phone the warning comes on another thread,
        // and caches of GL objects are let go on the thread that owns the context.
        engine_.releaseCaches();
        break;
      case SDL_LOCALECHANGED:
        // The player changed the phone's language: the open screen follows unless a language was chosen in the game.
        engine_.setSystemLocales(preferredLocales());
        break;
      default: break;
    }
  }

  // Phones may suspend or end the process before the queue is read again, so the lifecycle
  // events are acted on as they are sent.
  static int watchLifecycle(void* self, SDL_Event* e) {
    auto* loop = static_cast<DesktopLoop*>(self);
    switch (e->type) {
      case SDL_APP_WILLENTERBACKGROUND: loop->leaveForeground(true); break;
      case SDL_APP_DIDENTERBACKGROUND:
      case SDL_APP_TERMINATING: loop->game_.commitStore(); break;
      default: break;
    }
    return 0;
  }

  void handleWindow(Uint8 event) {
    switch (event) {
      case SDL_WINDOWEVENT_CLOSE: running_ = false; break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_EXPOSED: hidden_ = false; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: leaveForeground(false); break;
      default: break;
    }
  }

  // The player looked away: a running round pauses as if its pause button were pressed, and the
  // progress is made durable now. Nothing resumes by itself. When the app is about to be
  // suspended, the press is carried out at once in a zero-time frame, without drawing.
  void leaveForeground(bool applyNow) {
    input_.releaseAll();
    if (engine_.hasScene())
      if (auto path = backkey::pauseTarget(engine_.scene())) {
        press(*path);
        if (applyNow) {
          engine_.setRenderer(nullptr);
          game_.frame(0.0f);
          engine_.setRenderer(renderer_.get());
        }
      }
    game_.commitStore();
  }

  // Presses go with the device input when the devices drive the frames, so a recording keeps
  // them; under the autopilot or a played-back recording they go to the engine directly.
  void press(const std::string& path) {
    if (options_.autoplay || !options_.inputFile.empty()) engine_.pressButton(path);
    else input_.queuePress(path);
  }

  // Keys that press a shown button: Escape and back walk back through the screens, Space, Enter
  // and the controller's A press GO. One press of each a frame at most: a second would act on
  // the screen before the first took effect.
  void handleBackKey() {
    const bool back = input_.takeBackPresses() > 0, go = input_.takeGoPresses() > 0;
    if (!engine_.hasScene()) return;
    if (back)
      if (auto path = backkey::escapeTarget(engine_.scene())) press(*path);
    if (go)
      if (auto path = backkey::goTarget(engine_.scene())) press(*path);
  }

  void toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
      SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    // Not every window manager (or none, on a bare X server) gives the old size back by itself.
    if (windowedW_ > 0 && windowedH_ > 0) SDL_SetWindowSize(window_, windowedW_, windowedH_);
  }

  void probeVsync(double elapsed) {
    if (capFrames_ || probeCount_ >= kVsyncProbeFrames) return;
    probeTotal_ += elapsed;
    if (++probeCount_ == kVsyncProbeFrames && probeTotal_ / kVsyncProbeFrames < kFakeVsync) capFrames_ = true;
  }

  bool writeScreenshot() {
    std::string error;
    if (renderer_->writePng(options_.screenshotFile, error)) return true;
    // The renderer's message may already name the file.
    if (error.find(options_.screenshotFile) != std::string::npos) sdlLogLine(LogLevel::Error, "starlane: " + error);
    else
      sdlLogLine(LogLevel::Error, "starlane: cannot write the screenshot '" + options_.screenshotFile + "': " + error);
    return false;
  }
};

}  // namespace

int runDesktop(Game& game) { return runDesktop(game, DesktopHooks{}); }

int runDesktop(Game& game, const DesktopHooks& hooks) {
  DesktopLoop loop(game, hooks);
  return loop.run();
}
