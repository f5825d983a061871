/*
 * Collects SDL events into held state, then hands the engine one frame's worth of it.
 * handleEvent() only records: keys, pads, touches, and latches for presses. advance() eases the
 * two axes toward what is held, so it should run after the events and before poll() for the axes
 * to follow this frame's input. poll() copies everything out and clears what lasts a single frame.
 * A tap shorter than a frame survives because its latch or pending flag is set on the press and
 * cleared only there. Back and GO presses are counted apart and drained by their own take calls.
 */
#include "backends/sdl_input/sdl_input.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/frame_info.hpp"

namespace {
// Sticks rest a little off centre; below this they read as released.
constexpr float kDeadZone = 0.24f;

float stickValue(Sint16 raw) {
  // The raw range reaches -32768, which divided by 32767 falls just below -1, hence the floor.
  const float v = std::max(-1.0f, static_cast<float>(raw) / 32767.0f);
  const float mag = std::fabs(v);
  if (mag < kDeadZone) return 0.0f;
  // The range past the dead zone is stretched back to 0..1, so the value grows from 0 instead of
  // jumping at the edge: a reading of 0.62 gives 0.38 / 0.76 = 0.5.
  return std::copysign((mag - kDeadZone) / (1.0f - kDeadZone), v);
}

// Of two readings, the one pushed further wins: a key and a stick never add up past full.
float stronger(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }
}  // namespace

SdlInput::~SdlInput() { closeControllers(); }

// Emptying the maps makes a second call harmless: the destructor calls this again after an
// explicit shutdown and finds nothing left to close.
void SdlInput::closeControllers() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  controllers_.clear();
  pads_.clear();
}

void SdlInput::setSurface(glm::vec2 windowSize, glm::vec2 drawableSize) {
  drawable_ = drawableSize;
  // Drawable pixels per window unit, for the mouse only: a 540 wide window with a 1080 wide
  // drawable gives 2, so x = 100 becomes 200. A zero-sized window falls back to 1 rather than
  // dividing by zero.
  scale_ = {windowSize.x > 0 ? drawableSize.x / windowSize.x : 1.0f,
            windowSize.y > 0 ? drawableSize.y / windowSize.y : 1.0f};
}

// The smallest id from 1 up that no touch holds, since 0 is the mouse in poll(). Lifted touches
// count as holders because they are still to be reported: with 1 and 3 in use the answer is 2.
int SdlInput::freeFingerId() const {
  std::set<int> used;
  for (const auto& [key, t] : fingers_) used.insert(t.id);
  for (const Touch& t : lifted_) used.insert(t.id);
  int id = 1;
  while (used.count(id)) ++id;
  return id;
}

bool SdlInput::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      const bool down = e.type == SDL_KEYDOWN;
      if (sc >= 0 && sc < SDL_NUM_SCANCODES) keys_[sc] = down;
      if (down && sc == SDL_SCANCODE_SPACE) fireLatched_ = true;
      // Auto-repeat is left out, so holding the key counts as one press.
      if (down && !e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK))
        ++backPresses_;
      if (down && !e.key.repeat &&
          (sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER))
        ++goPresses_;
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // fingers arrive as fingers
      mouse_.pos = {static_cast<float>(e.motion.x) * scale_.x, static_cast<float>(e.motion.y) * scale_.y};
      mouseKnown_ = true;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      mouse_.pos = {static_cast<float>(e.button.x) * scale_.x, static_cast<float>(e.button.y) * scale_.y};
      mouseKnown_ = true;
      mouse_.down = e.type == SDL_MOUSEBUTTONDOWN;
      // Stays set through a button-up in the same frame, so poll() still reports the click as held
      // once.
      if (mouse_.down) mouse_.pending = true;
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const auto key = std::make_pair(e.tfinger.touchId, e.tfinger.fingerId);
      // SDL gives finger positions as fractions of the window, so they scale by the drawable size
      // and not by scale_.
      const glm::vec2 pos{e.tfinger.x * drawable_.x, e.tfinger.y * drawable_.y};
      auto it = fingers_.find(key);
      if (e.type == SDL_FINGERDOWN) {
        Touch t;
        // Chosen while an old touch under the same key is still in fingers_, so the two cannot end
        // up with the same id.
        t.id = freeFingerId();
        t.down = true;
        t.pending = true;
        t.pos = pos;
        // The platform reused a finger id before its old touch was reported up: the old one still
        // owes the engine its release.
        if (it != fingers_.end()) {
          it->second.down = false;
          lifted_.push_back(it->second);
          fingers_.erase(it);
        }
        fingers_[key] = t;
      } else if (it != fingers_.end()) {
        it->second.pos = pos;
        // The entry stays in the map until poll() has reported the release; erasing it here would
        // leave the engine with a finger that never lifts.
        if (e.type == SDL_FINGERUP) it->second.down = false;
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        // In an added event `which` is a device index, while the removed, axis and button events
        // carry the instance id. The maps are keyed by the latter, so it is looked up here.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (controllers_.count(id)) SDL_GameControllerClose(c);  // already open
        else controllers_[id] = c;
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(e.cdevice.which);
      if (it != controllers_.end()) {
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
      }
      // Forgets the last stick and button state too, or a controller unplugged mid-push would go
      // on steering.
      pads_.erase(e.cdevice.which);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad& p = pads_[e.caxis.which];
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) p.x = stickValue(e.caxis.value);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) p.y = stickValue(e.caxis.value);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) {
        pads_[e.cbutton.which].fire = down;
        if (down) {
          padFireLatched_ = true;
          ++goPresses_;
        }
      }
      if (down && (e.cbutton.button == SDL_CONTROLLER_BUTTON_START || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK))
        ++backPresses_;
      return true;
    }
    default: return false;
  }
}

float SdlInput::keyAxis(SDL_Scancode negA, SDL_Scancode negB, SDL_Scancode posA, SDL_Scancode posB) const {
  const bool neg = keys_[negA] || keys_[negB];
  const bool pos = keys_[posA] || keys_[posB];
  // Opposite keys held together cancel out: 1 - 1 = 0.
  return static_cast<float>(pos) - static_cast<float>(neg);
}

bool SdlInput::fireHeld() const {
  if (keys_[SDL_SCANCODE_SPACE]) return true;
  return std::any_of(pads_.begin(), pads_.end(), [](const auto& p) { return p.second.fire; });
}

void SdlInput::advance(float dt) {
  float h = keyAxis(SDL_SCANCODE_LEFT, SDL_SCANCODE_A, SDL_SCANCODE_RIGHT, SDL_SCANCODE_D);
  float v = keyAxis(SDL_SCANCODE_DOWN, SDL_SCANCODE_S, SDL_SCANCODE_UP, SDL_SCANCODE_W);
  // Starts from the keys and lets a pad replace them only when pushed further: a key at 1 beats a
  // stick at -0.5, and with no key down the stick gives -0.5.
  for (const auto& [id, p] : pads_) {
    h = stronger(h, p.x);
    v = stronger(v, -p.y);  // stick up is forward
  }
  horizontal_.update(h, dt);
  vertical_.update(v, dt);
}

void SdlInput::releaseAll() {
  std::fill(std::begin(keys_), std::end(keys_), false);
  for (auto& [id, p] : pads_) p.fire = false;
  // Let go off screen: a cancelled hold is not a click on the button under it.
  const glm::vec2 nowhere{-1.0f, -1.0f};
  if (mouse_.down) mouse_.pos = nowhere;
  mouse_.down = false;
  // The touches are kept, not erased, so that poll() can still report each one up.
  for (auto& [key, t] : fingers_) {
    t.down = false;
    t.pos = nowhere;
  }
  horizontal_.reset();
  vertical_.reset();
}

int SdlInput::takeBackPresses() { return std::exchange(backPresses_, 0); }

int SdlInput::takeGoPresses() { return std::exchange(goPresses_, 0); }

void SdlInput::poll(InputFrame&, InputState& state) {
  state.deviceHorizontal = horizontal_.value();
  state.deviceVertical = vertical_.value();
  // The latches cover a press whose release came before this call, when fireHeld() already reads
  // false.
  state.deviceFire = fireHeld() || fireLatched_ || padFireLatched_;
  fireLatched_ = padFireLatched_ = false;

  // A press and release that both fell between two frames still shows held for one frame, so a
  // quick tap presses its button; a lifted finger is reported up once, then forgotten.
  state.pointers.clear();
  // Until a real mouse event arrives there is no pointer 0, so a touch-only device does not report
  // one resting at the origin.
  if (mouseKnown_) {
    state.pointers.push_back({0, mouse_.pos, mouse_.down || mouse_.pending});
    mouse_.pending = false;
  }
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    Touch& t = it->second;
    // Read before pending is cleared. A finger that went down and up since the last poll is held
    // in this one, then reported up and erased in the next.
    const bool held = t.down || t.pending;
    state.pointers.push_back({t.id, t.pos, held});
    t.pending = false;
    it = held ? std::next(it) : fingers_.erase(it);
  }
  for (auto it = lifted_.begin(); it != lifted_.end();) {
    const bool held = it->pending;
    state.pointers.push_back({it->id, it->pos, held});
    it->pending = false;
    it = held ? std::next(it) : lifted_.erase(it);
  }

  for (auto& path : presses_) state.namedPresses.push_back(std::move(path));
  presses_.clear();
}
