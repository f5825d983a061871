// The renderer service: draws the scene and its UI. Headless runs use the null renderer.
#pragma once
#include <glm/glm.hpp>

class Scene;
struct RenderFrame;

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void render(const RenderFrame& frame, const Scene& scene) = 0;
  // Low memory: drop whatever can be made again when next needed.
  virtual void releaseCaches() {}
};

class NullRenderer : public Renderer {
 public:
  void render(const RenderFrame&, const Scene&) override { ++frames_; }
  int frames() const { return frames_; }

 private:
  int frames_ = 0;
};
