// The OpenGL renderer: lit palette primitives, sky, the ball's shadow, translucent gates, particle
// bursts, then the UI pass. Shaders are GLES 3.0-clean; only their version line differs on desktop.
// Meshes are unit sized (see mesh_data.hpp): box and plane 1 on a side, sphere 1 across, cylinder
// 1 across and 1 tall, star 1 across its points facing +-z; scene scale sizes them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/renderer.hpp"

class GlRenderer : public Renderer {
 public:
  // `assetRoot` holds fonts/ (DejaVuSans.ttf, DejaVuSans-Bold.ttf, fontawesome-webfont.ttf).
  explicit GlRenderer(std::filesystem::path assetRoot);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // A folder for linked shader programs (the data folder's cache), so later starts skip compiling
  // where the driver offers program binaries. Set before prepare and init.
  void setProgramCache(std::filesystem::path folder);
  // How many programs were loaded from that folder since the last init or restoreContext.
  int programsFromCache() const;
  // Starts reading the fonts on a thread of their own, so that opening the window and the GL
  // context need not wait for them (init waits for it), and loads the GL driver on another,
  // compiling the first frame's program there for a context of the kind `gles` says. Optional;
  // needs no GL context.
  void prepare(bool gles = false);
  // Builds what the first frame needs: the UI's shaders, meshes and glyph atlases; needs a current
  // GL 3.3 core context. False with a message on failure.
  bool init(std::string& error);
  // Builds the rest (the 3D shaders), best called once the first frame is presented; a frame that
  // needs them first builds them itself. False with a message on failure.
  bool finishStart(std::string& error);
  // The GL context is gone with every object in it (SDL_RENDER_DEVICE_RESET, or the context was
  // destroyed): forget them without touching GL. Nothing is drawn until restoreContext.
  void contextLost();
  // Builds every GL object again in the now current context; the scene state (rolls, bursts) and
  // the baked glyphs carry over. False with a message on failure.
  bool restoreContext(std::string& error);
  // Low memory: drops the glyph atlases (baked again when next drawn).
  void releaseCaches() override;
  // Whether init ran in an OpenGL ES context.
  bool contextIsGles() const;
  // GL_RENDERER of the context init ran in ("llvmpipe (LLVM ...)" under Mesa's software GL).
  const std::string& glRendererName() const;
  // Draws the sky over the whole view, not only where the opaque pass may leave it showing: the
  // reference the trimmed sky is checked against.
  void setWholeSky(bool whole);
  // Whether what the opaque boxes certainly hide is left unsent (the default). Off, it is sent and
  // the depth test rejects it: the reference the culled frame is checked against.
  void setCullHidden(bool cull);
  // How many instances the last frame left unsent as hidden.
  int hiddenDropped() const;
  // How many UI elements the last frame drew over the copy of the UI's picture, as changing all
  // the time while the rest held.
  int uiDrawnOver() const;
  // Whether the last frame copied its sky from the sky's picture, and how many times that picture
  // has been drawn since init.
  bool skyCopied() const;
  long skyPicturesDrawn() const;
  // Drawable size in pixels (may differ from the window size on high-DPI screens).
  void setViewport(int width, int height);
  void render(const RenderFrame& frame, const Scene& scene) override;

  // RGBA8 pixels of the last rendered frame, rows top to bottom. Read before swapping buffers: the
  // back buffer is undefined after a swap.
  std::vector<uint8_t> readPixels(int& width, int& height) const;
  bool writePng(const std::filesystem::path& file, std::string& error) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
