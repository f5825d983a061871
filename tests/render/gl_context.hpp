// A hidden SDL window with a GL 3.3 core context (OpenGL ES 3.0 with STARLANE_GLES=1) for the
// renderer tests and the render benchmark, and a few builders for small scenes made in code.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "backends/desktop/gl_attributes.hpp"
#include "platform/scene.hpp"

struct HiddenGlWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::string error;  // why no context could be made

  bool gles = false;

  static bool glesAsked() {
    const char* env = SDL_getenv("STARLANE_GLES");
    return env && *env == '1';
  }

  bool open(int width, int height) { return open(width, height, glesAsked()); }
  bool open(int width, int height, bool wantGles) {
    gles = wantGles;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL video does not start: ");
    // As the game does: the window's depth and stencil buffers are chosen as it is made.
    askForGlAttributes(gles);
    window = SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return fail("no GL window: ");
    return makeContext();
  }
  void makeCurrent() const { SDL_GL_MakeCurrent(window, context); }
  // The context goes with every object in it and a new one takes its place on the same window, as
  // when a phone's GL context is lost.
  bool recreateContext() {
    if (context) SDL_GL_DeleteContext(context);
    context = nullptr;
    return makeContext();
  }
  void close() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  ~HiddenGlWindow() { close(); }

 private:
  bool makeContext() {
    askForGlAttributes(gles);
    context = SDL_GL_CreateContext(window);
    if (!context) return fail(gles ? "no OpenGL ES 3.0 context: " : "no GL 3.3 core context: ");
    SDL_GL_MakeCurrent(window, context);
    return true;
  }
  bool fail(const char* what) {
    error = std::string(what) + SDL_GetError();
    return false;
  }
};

namespace build {

inline ObjectRef camera(Scene& s, glm::vec3 pos, float pitchDegrees = 0.0f) {
  ObjectRef c = s.create("Camera");
  Object* o = s.get(c);
  o->transform.position = pos;
  o->transform.rotation = glm::angleAxis(glm::radians(pitchDegrees), glm::vec3(1, 0, 0));
  o->camera = CameraComp{};
  return c;
}

inline ObjectRef prop(Scene& s, const std::string& name, Mesh mesh, const std::string& material, glm::vec3 pos,
                      glm::vec3 scale = glm::vec3(1.0f), ObjectRef parent = {}) {
  ObjectRef r = s.create(name, parent);
  Object* o = s.get(r);
  o->transform.position = pos;
  o->transform.scale = scale;
  RendererComp rc;
  rc.mesh = mesh;
  rc.material = material;
  o->renderer = rc;
  return r;
}

inline ObjectRef panel(Scene& s, const std::string& name, glm::vec2 anchor, glm::vec2 size, glm::vec4 color,
                       float radius = 0.0f, ObjectRef parent = {}) {
  ObjectRef r = s.create(name, parent);
  UiElement e;
  e.rect.anchorMin = e.rect.anchorMax = anchor;
  e.rect.size = size;
  e.hasImage = true;
  e.color = color;
  e.radius = radius;
  s.get(r)->ui = e;
  return r;
}

}  // namespace build

// The largest difference of any colour channel between two RGBA pictures of one size.
inline int worstChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k)
    if (k % 4 != 3) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
  return worst;
}
