#include "backends/gl/gl_renderer.hpp"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <utility>

#include "backends/gl/driver_preload.hpp"
#include "backends/gl/font_atlas.hpp"
#include "backends/gl/gl_shaders.hpp"
#include "backends/gl/gl_symbols.hpp"
#include "backends/gl/mesh_data.hpp"
#include "backends/gl/occlusion_grid.hpp"
#include "platform/frame_info.hpp"
#include "platform/render/icons.hpp"
#include "platform/render/palette.hpp"
#include "platform/ui/ui_layout.hpp"

namespace {

// Drawn where a material name is not in the palette: loud, so a typo in scene data shows at once.
constexpr glm::vec3 kUnknownMaterial{1.0f, 0.0f, 1.0f};
// Icon font glyph drawn for an icon name that is not ours (a question mark).
constexpr uint32_t kUnknownIcon = 0xf128;

// Scenery materials beyond the palette, in their default colours; a scene's look recolours them.
constexpr std::array<palette::Material, 5> kScenery = {{
    {"pillar", {0.44f, 0.47f, 0.54f}},
    {"hill", {0.42f, 0.62f, 0.40f}},
    {"hillFar", {0.56f, 0.70f, 0.62f}},
    {"valley", {0.55f, 0.68f, 0.50f}},
    {"cloud", {0.93f, 0.94f, 0.98f}, 1.0f, 0.25f},
}};

// A bolt is drawn longer and wider than the small sphere it flies as: a streak along its flight.
constexpr glm::vec3 kBoltStretch{2.2f, 2.2f, 2.8f};
// Contact shadows: how far below a caster a ground may be and still take its shadow, and how soft
// the shadow's edge is beyond the caster's footprint.
constexpr float kShadowReach = 2.5f;
constexpr float kShadowSoftness = 0.45f;
constexpr float kShadowStrength = 0.42f;
// Seconds a taken star's sparkle shows its pieces.
constexpr float kSparkleLife = 0.7f;

enum MeshSlot { kBox, kSphere, kCylinder, kStar, kPlane, kDome, kBolt, kMeshSlots };

MeshSlot slotOf(Mesh m) {
  switch (m) {
    case Mesh::Sphere: return kSphere;
    case Mesh::Cylinder: return kCylinder;
    case Mesh::Star: return kStar;
    case Mesh::Plane: return kPlane;
    case Mesh::Dome: return kDome;
    case Mesh::Bolt: return kBolt;
    default: return kBox;
  }
}

struct Instance {
  glm::mat4 model;
  glm::vec4 color;
  // Lit: emissive, rolling pattern, edge width (flat faces), gloss. Shadows: the footprint's half
  // size and the soft margin, in world units.
  glm::vec4 params;
};
static_assert(sizeof(Instance) == 96);

// A box drawn with its colour's symbol: the symbol boxes' program reads the colour from the
// rolling pattern's place, which boxes do not use.
Instance withSymbol(Instance box, int colour) {
  box.params.y = float(colour);
  return box;
}

// A ball drawn with its colour's symbol by the symbol balls' program, which reads the colour from
// the edge band's place (round meshes have none). The symbol does not follow the ball's roll.
struct MarkedBall {
  Instance inst;
  glm::quat roll;
};
MarkedBall ballWithSymbol(Instance ball, int colour, const glm::quat& roll) {
  ball.params.z = float(colour);
  return {ball, roll};
}
// The roll goes in the model matrix's spare last row (x, y, z, its w made >= 0), only for the
// upload: culling and sorting read the plain matrix.
Instance packedRoll(const MarkedBall& b) {
  Instance out = b.inst;
  const glm::quat q = b.roll.w < 0.0f ? -b.roll : b.roll;
  out.model[0].w = q.x;
  out.model[1].w = q.y;
  out.model[2].w = q.z;
  return out;
}
// What collect sorts by (an instance's place and contents) and what it uploads, for either list.
const Instance& instanceOf(const Instance& i) { return i; }
const Instance& instanceOf(const MarkedBall& b) { return b.inst; }
const Instance& uploaded(const Instance& i) { return i; }
Instance uploaded(const MarkedBall& b) { return packedRoll(b); }

struct Translucent {
  Instance inst;
  MeshSlot mesh;
  float depth;
};

struct Aabb {
  glm::vec3 min, max;
};

struct Aabb;
// What casts a contact shadow: a ball (radius, round shadow) or a box (its footprint).
struct Caster {
  glm::vec3 min, max;
  bool round;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
};

struct UiVertex {
  glm::vec2 pos;
  glm::vec2 uv;
  glm::vec4 color;
  glm::vec4 rect;   // position from the shape's centre, half size
  glm::vec4 shape;  // radius, kind (0 shape, 1 glyph), ring width, unused
  glm::vec4 ring;   // colour of a ring along the edge, over the fill
};

enum class FaceId { Regular, Bold, Icons };

struct AtlasEntry {
  FaceId face;
  int size;
  std::unique_ptr<text::GlyphAtlas> atlas;
  GLuint texture = 0;
  uint64_t lastUsed = 0;
};

// Per-object drawing state that outlives a frame: when a burst was shown, how far a ball has rolled.
struct ObjectState {
  uint64_t lastSeen = 0;
  double shownAt = 0;
  glm::vec3 lastPos{0.0f};
  glm::quat roll{1.0f, 0, 0, 0};
};

// An atlas holds the characters drawn at its size so far, never a whole character set: baking one
// whole takes milliseconds per size and face, and the first frame would wait for every size it
// shows. Digits come with every text atlas, so counters that change in play never bake again.
constexpr std::string_view kSeedText = "?0123456789";

// Atlases are baked at a few sizes only; text in between is scaled a little from the nearest.
int atlasSizeFor(float px) {
  const int p = std::max(6, int(std::lround(px)));
  if (p <= 32) return p;
  if (p <= 96) return (p + 2) / 4 * 4;
  return std::min(256, (p + 4) / 8 * 8);
}

uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

float unit(uint32_t h) { return float(h & 0xFFFFFF) / float(0xFFFFFF); }

}  // namespace

struct GlRenderer::Impl {
  std::filesystem::path assetRoot;
  std::filesystem::path programCache;  // folder of linked program binaries, empty for none
  int programsFromCache = 0;           // of the last build
  int width = 1, height = 1;
  // The display the UI is laid out for, and the portrait column the 3D view fills (x and width).
  ui::Display display;
  int columnX = 0, columnW = 1;
  bool ready = false;    // every GL object is built in the current context
  bool glBuilt = false;  // some GL objects may exist (deleteGl has work to do)
  bool fontsLoaded = false;
  bool gles = false;
  std::string glRenderer;
  // Software rasterisers pay for every byte a clear writes; on GPUs a full clear is the cheap path.
  bool softwareGl = false;
  uint64_t frameNo = 0;
  const Scene* lastScene = nullptr;

  // Lit programs: flat-coloured primitives lit per vertex, round and glossy ones per fragment, and
  // the shadow blob.
  struct MeshProgram {
    GLuint prog = 0;
    GLint viewProj = -1, camPos = -1, lightDir = -1, fogColor = -1, fog = -1;
    GLint sun = -1, ambientUp = -1, ambientDown = -1;
  };
  // The last, the flat programs that also draw boxes' colour-assist symbols (one a symbol) and the
  // round one that draws balls' symbols, are symbolsGl's.
  enum ProgramId {
    kFlatProg,
    kRoundProg,
    kShadowProg,
    kSymbolBoxProg,
    kSymbolBallProg = kSymbolBoxProg + symbols::GlSymbols::kSymbols,
    kMeshProgs
  };
  std::array<MeshProgram, kMeshProgs> progs{};
  GLuint skyProg = 0, uiProg = 0;
  GLint uInvViewProj = -1, uHasCamera = -1, uZenith = -1, uHorizon = -1, uBelow = -1;
  GLint uSkyFloor = -1, uSkyFogColor = -1, uSkyFog = -1;
  glm::vec2 fogRange{60.0f, 220.0f};  // of the frame being drawn
  GLint uUiScreen = -1, uAtlas = -1;
  std::array<GpuMesh, kMeshSlots> meshes{};
  GLuint instanceVbo = 0;
  size_t instanceCapacity = 0;
  GLuint skyVao = 0, skyVbo = 0;
  size_t skyCapacity = 0;  // vertices skyVbo holds
  bool wholeSky = false;
  // Where the sky is drawn this frame: screen pieces (NDC triangles) outside the parts of the view
  // that the opaque pass certainly covered.
  std::vector<glm::vec2> skyVerts;
  std::vector<OcclusionGrid::Piece> skyOpenPieces;
  // The sky depends on the camera's tilt and height, not on where it runs or which way it faces,
  // and the chase camera keeps both: so its picture is drawn once into a texture and copied under
  // each frame, instead of finding each pixel's colour along its ray again. What the picture was
  // drawn for, and what the frame before asked.
  GLuint pictureProg = 0, skyTex = 0, skyFbo = 0;
  GLint uPictureTex = -1;
  int skyTexW = 0, skyTexH = 0;
  using SkyKey = std::array<float, 39>;
  SkyKey skyCached{}, skyAsked{};
  bool skyCacheValid = false;
  bool skyCopied = false;  // the last frame's sky came from the picture
  bool skyBlits = true;    // the frame's buffer takes a copy of it (no copy into a multi-sampled one)
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  size_t uiQuadCapacity = 0;
  // The HUD changes seldom: while what it draws is the same as the frame before's, it is drawn once
  // into a picture (premultiplied, over nothing) and the frame copies that over itself, in tiles
  // of kUiTile pixels that something of the UI touches. What the picture shows (a signature of
  // the laid-out elements), and what the frame before asked.
  GLuint uiTex = 0, uiFbo = 0;
  int uiTexW = 0, uiTexH = 0;
  std::string uiSig, uiSigAsked, uiSigCached;
  bool uiCacheValid = false;
  bool uiRecording = false;  // drawing into the picture: the quads mark their tiles
  // An element that keeps changing while the rest holds (a knob under a thumb) would have the whole
  // UI drawn directly every frame: the picture leaves it out (uiPictureSig, with its place kept),
  // and it is drawn over the copy, when nothing of the picture drawn after it meets what it draws.
  // A joystick whose knob alone moves keeps its ring in the picture: each element has two parts
  // in the signature, all it shows but the knob, and the knob. Where each part's bytes start in
  // uiSig (one past the last at the end), last frame's signature, and the frames of each part's
  // last two changes (by item index, two a piece).
  std::vector<size_t> uiSigStarts, uiSigLastStarts;
  std::string uiSigLast, uiPictureSig;
  struct UiChanges {
    long last = -(1L << 30), before = -(1L << 30);
  };
  std::vector<UiChanges> uiChanges;
  long uiFrames = 0;
  // By item index: all in the picture (kUiStill), drawn over the copy (kUiLive), or its knob and
  // what is drawn over the knob drawn over the copy, the rest in the picture (kUiLiveKnob).
  enum : uint8_t { kUiStill, kUiLive, kUiLiveKnob };
  std::vector<uint8_t> uiLive;
  // By item index: what its quads covered in the picture, and what its part drawn over the copy
  // covers this frame.
  std::vector<ui::RectPx> uiReach, uiLiveReach;
  ui::RectPx uiQuadsReach;   // of the element being drawn
  bool uiMeasuring = false;  // drawUi only finds where the quads would go
  int uiDrawnOver = 0;       // live elements the last frame drew over the copy
  std::vector<uint8_t> uiTiles;
  int uiTilesW = 0, uiTilesH = 0;
  std::vector<glm::vec2> uiCopyVerts;
  // A run of marked tiles along a row, or the rectangle of tiles (x0 to x1, rows from y0 on) that
  // runs of rows joined into, `marked` of them marked.
  struct Run {
    int x0, x1, y0, marked;
  };
  // Rectangles being joined, the runs of the next row, and the rectangles open after it.
  std::vector<Run> tilesOpen, tilesCur, tilesNext;

  text::FontFace regular, bold, iconFace;
  std::vector<AtlasEntry> atlases;
  std::vector<uint32_t> iconCharset;

  // Frame buffers kept between frames so that a steady frame allocates nothing.
  std::array<std::vector<Instance>, kMeshSlots> opaque;
  std::vector<Translucent> translucent;
  std::vector<Instance> shadows;
  // Opaque boxes of a palette colour, drawn with their colour-assist symbol by the symbol boxes'
  // program (params.y is the colour); and the symbols over the other opaque objects of a palette
  // colour, per mesh, drawn as decals.
  std::vector<Instance> markedBoxes;
  std::vector<MarkedBall> markedBalls;
  std::array<std::vector<Instance>, kMeshSlots> decals;
  symbols::GlSymbols symbolsGl;
  bool assist = true;  // the player's colour-assist choice, for the frame being drawn
  std::vector<Instance> upload;
  struct DepthKey {
    float depth;  // along the view
    uint32_t index;
  };
  std::vector<DepthKey> byDepth;  // collect's sort of one list
  std::vector<Aabb> grounds;
  std::vector<Caster> casters;
  SceneLook look;  // of the scene being drawn
  std::unordered_map<ObjectRef, ObjectState> states;
  std::vector<ui::Item> uiItems;
  std::vector<UiVertex> uiVerts;
  struct Pressed {
    int depth;
    glm::vec2 center;
  };
  std::vector<Pressed> pressedStack;
  GLuint boundAtlas = 0;  // the atlas glyphs queued from now on sample
  GLuint uiWhite = 0;     // a single white texel: what shapes sample
  // Runs of queued quads that sample one texture; flushUi uploads every queued quad at once and
  // draws the runs, so the vertex buffer is written once, not under the draws that read it.
  struct UiRun {
    GLuint texture;
    size_t firstQuad, quads;
  };
  std::vector<UiRun> uiRuns;

  glm::vec3 camPos{0.0f};
  glm::vec3 camFwd{0, 0, 1};
  // The view's planes (inside: dot(xyz, p) + w >= 0, xyz of unit length) and where the fog is
  // complete: objects wholly outside either are not sent.
  std::array<glm::vec4, 6> frustum{};
  float fogEnd = 1e30f;
  // What the opaque boxes in view certainly cover: what lies wholly behind them is not sent.
  OcclusionGrid occlusion;
  bool cullHidden = true;
  int depthBits = 24;  // of the frame's depth buffer; with none, drawing order decides and nothing is dropped
  int dropped = 0;     // instances the last frame left unsent as hidden

  // STARLANE_GL_STATS=1: Mesa's pipeline statistics over every frame, printed when the renderer goes.
  struct Stats {
    bool on = false;
    GLuint queries[2] = {0, 0};
    double fragments = 0, primitives = 0, pixels = 0;
    long frames = 0;
    // Frames whose UI was drawn directly whole, drawn into its picture, copied from it, and of
    // the last two, those with elements drawn over the copy.
    long uiDirect = 0, uiPictured = 0, uiCopied = 0, uiOver = 0;
    long skyCopied = 0, skyShaded = 0, skyPictures = 0;  // frames whose sky was copied or shaded; pictures drawn
  } stats;

  ~Impl();
  bool loadFonts(std::string& error);
  // prepare's font loading, when it runs on a thread; what it said went wrong.
  std::future<void> fontsLoading;
  DriverPreload driver;  // started by prepare, let go once the first frame is up
  std::string fontsError;
  bool waitForFonts(std::string& error);
  bool buildGl(std::string& error);
  bool buildPrograms(bool all, std::string& error);
  bool programs3d = false;  // the 3D programs are built too (they wait until a frame or finishStart needs them)
  std::string lateError;    // why building them failed, for finishStart to report
  void deleteGl();
  void forgetGl();
  void uploadAtlas(AtlasEntry& e);
  GLuint coverageTexture(int w, int h, const uint8_t* pixels);
  GpuMesh upload_mesh(const meshes::MeshData& m);
  void draw3d(const RenderFrame& frame, const Scene& scene);
  void drawSky(bool hasCamera, const glm::mat4& invViewProj, bool whole = false);
  void copySkyPicture();
  void drawSkyUniforms(bool hasCamera, const glm::mat4& invViewProj);
  glm::vec4 skyFloor() const;
  SkyKey skyKey(const glm::mat4& proj, const glm::vec3& worldUp) const;
  bool skyPicture(const glm::mat4& proj, const glm::vec3& worldUp);
  void skyPieces();
  void collect(const RenderFrame& frame, const Scene& scene);
  // A material as its name gives it (before the scene's own colours), its palette colour (-1 none)
  // and whether it is a gate's pane.
  struct Named {
    palette::Material mat;
    int colour;
    bool gatePane;
  };
  std::unordered_map<std::string, Named> namedMaterials;  // its entries stay where they are
  std::string lastName;
  const Named* lastNamed = nullptr;
  const Named& materialNamed(const std::string& name);
  static Named namedFromPalette(const std::string& name);
  void dropHidden();
  void setView(const glm::mat4& viewProj, float fogEndDistance);
  bool inView(const glm::mat4& model) const;
  void addBurst(ObjectRef ref, const WorldPose& w, const palette::Material& mat, double age);
  void addSparkle(ObjectRef ref, const WorldPose& w, const palette::Material& mat, double age);
  void addShadows();
  void drawInstances(MeshSlot slot, size_t first, size_t count);
  // Which elements a UI draw takes: all, those the picture holds, those drawn over its copy.
  enum class UiPart { All, Still, Live };
  void drawUi(const Scene& scene, size_t from, UiPart part = UiPart::All);
  void drawUiCached(const Scene& scene, size_t from);
  void uiSignature(const Scene& scene, size_t from, std::string& sig, std::vector<size_t>& starts) const;
  bool markLiveUi(size_t from);
  bool liveUiClear(const Scene& scene, size_t from);
  bool drawUiPicture(const Scene& scene, size_t from);
  void uiCopyPieces();
  void markUiTiles(glm::vec2 a, glm::vec2 b, glm::vec4 rect, float radius);
  void drawNdc(const std::vector<glm::vec2>& verts);
  GLuint pictureTarget(GLuint& fbo, GLuint& tex, int& texW, int& texH, int w, int h, bool likeTheFrame = false);
  size_t coveringItem(const Scene& scene, glm::vec4& color) const;
  // The atlas of `face` at the size for `px`, baked when new with the seed and those of `extra`
  // that the face's character set holds.
  AtlasEntry* atlasFor(FaceId face, float px, const std::vector<uint32_t>& extra = {});
  const std::vector<uint32_t>& charset(FaceId face) const;
  bool ensureText(AtlasEntry& a, std::string_view text);
  bool ensureCodepoints(AtlasEntry& a);
  std::vector<uint32_t> wanted;  // scratch of ensureText
  // Characters a pass of the UI is about to draw, by atlas (bakeUiGlyphs).
  struct GlyphNeed {
    FaceId face = FaceId::Regular;
    int size = 0;
    std::vector<uint32_t> codepoints;
  };
  std::vector<GlyphNeed> glyphNeeds;  // the first glyphNeedsUsed are this pass's; the rest keep their room
  size_t glyphNeedsUsed = 0;
  std::vector<uint32_t>& needed(FaceId face, int size);
  void bakeNeeds();
  void bakeUiGlyphs(const Scene& scene, size_t from, UiPart part);
  bool iconSize(const UiElement& e, const ui::RectPx& r, float canvas, uint32_t& cp, float& px) const;
  void pushQuad(glm::vec2 a, glm::vec2 b, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 color, glm::vec4 rect,
                glm::vec4 shape, glm::vec4 ring = glm::vec4(0.0f));
  void flushUi();
  void useAtlas(GLuint tex);
  void dropTexture(GLuint& tex);
  void drawText(const UiElement& e, const ui::RectPx& r, float canvas, glm::vec4 color);
  void drawIcon(const UiElement& e, const ui::RectPx& r, float canvas, glm::vec4 color);
};

GlRenderer::Impl::~Impl() {
  if (stats.frames > 0)
    std::fprintf(stderr,
                 "starlane: over %ld frames, fragment-shader invocations per pixel %.2f, primitives %.0f a frame; "
                 "UI drawn whole in %ld, into its picture in %ld, copied in %ld, with elements over it in %ld\n",
                 stats.frames, stats.fragments / stats.pixels, stats.primitives / double(stats.frames), stats.uiDirect,
                 stats.uiPictured, stats.uiCopied, stats.uiOver);
  if (stats.frames > 0)
    std::fprintf(
        stderr,
        "starlane: sky copied from its picture in %ld frames, shaded along its rays in %ld, %ld pictures drawn\n",
        stats.skyCopied, stats.skyShaded, stats.skyPictures);
  deleteGl();
}

void GlRenderer::Impl::deleteGl() {
  if (glBuilt) {
    for (GpuMesh& m : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    }
    for (AtlasEntry& a : atlases) glDeleteTextures(1, &a.texture);
    glDeleteBuffers(1, &instanceVbo);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteBuffers(1, &skyVbo);
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteBuffers(1, &uiIbo);
    for (int p = 0; p < kSymbolBoxProg; ++p) glDeleteProgram(progs[size_t(p)].prog);
    glDeleteProgram(skyProg);
    glDeleteProgram(pictureProg);
    glDeleteTextures(1, &skyTex);
    glDeleteFramebuffers(1, &skyFbo);
    glDeleteTextures(1, &uiTex);
    glDeleteFramebuffers(1, &uiFbo);
    glDeleteProgram(uiProg);
    glDeleteTextures(1, &uiWhite);
    if (stats.queries[0]) glDeleteQueries(2, stats.queries);
    symbolsGl.destroy();
  }
  forgetGl();
}

// Names only: the context that held the objects is gone, and a new context may hand out the same
// names for objects of its own.
void GlRenderer::Impl::forgetGl() {
  for (GpuMesh& m : meshes) m = GpuMesh{};
  for (AtlasEntry& a : atlases) a.texture = 0;
  instanceVbo = skyVao = skyVbo = uiVao = uiVbo = uiIbo = 0;
  skyCapacity = 0;
  instanceCapacity = uiQuadCapacity = 0;
  for (MeshProgram& p : progs) p = MeshProgram{};
  skyProg = pictureProg = uiProg = uiWhite = 0;
  skyTex = skyFbo = uiTex = uiFbo = 0;
  skyTexW = skyTexH = uiTexW = uiTexH = 0;
  skyCacheValid = uiCacheValid = false;
  uiVerts.clear();
  uiRuns.clear();
  programs3d = false;
  stats.queries[0] = stats.queries[1] = 0;
  symbolsGl.forget();
  boundAtlas = 0;
  ready = glBuilt = false;
}

void GlRenderer::Impl::uploadAtlas(AtlasEntry& e) {
  e.texture = coverageTexture(e.atlas->width(), e.atlas->height(), e.atlas->pixels().data());
}

// An 8-bit coverage texture. Glyph atlases and the shapes' white texel are sampled alike: software
// GL compiles the UI's shader again for each different way of sampling.
GLuint GlRenderer::Impl::coverageTexture(int w, int h, const uint8_t* pixels) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return tex;
}

GpuMesh GlRenderer::Impl::upload_mesh(const meshes::MeshData& m) {
  GpuMesh g;
  g.count = GLsizei(m.indices.size());
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(meshes::Vertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(meshes::Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(meshes::Vertex),
                        reinterpret_cast<void*>(offsetof(meshes::Vertex, normal)));
  glGenBuffers(1, &g.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint16_t)), m.indices.data(),
               GL_STATIC_DRAW);
  // Instance attributes come from the shared instance buffer; their offsets are set per draw.
  for (GLuint a = 2; a < 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return g;
}

bool GlRenderer::Impl::loadFonts(std::string& error) {
  if (fontsLoaded) return true;
  const std::filesystem::path fonts = assetRoot / "fonts";
  if (!regular.load(fonts / "DejaVuSans.ttf", error) || !bold.load(fonts / "DejaVuSans-Bold.ttf", error) ||
      !iconFace.load(fonts / "fontawesome-webfont.ttf", error))
    return false;
  for (const icons::Icon& i : icons::kIcons) iconCharset.push_back(i.codepoint);
  iconCharset.push_back(kUnknownIcon);
  std::sort(iconCharset.begin(), iconCharset.end());

  for (auto& v : opaque) v.reserve(256);
  for (auto& v : decals) v.reserve(256);
  markedBoxes.reserve(256);
  wanted.reserve(256);
  translucent.reserve(64);
  upload.reserve(512);
  grounds.reserve(128);
  casters.reserve(256);
  states.reserve(256);
  uiItems.reserve(256);
  uiVerts.reserve(4096);
  uiRuns.reserve(64);
  pressedStack.reserve(16);
  atlases.reserve(32);
  fontsLoaded = true;
  return true;
}

// Builds the programs not built yet: the UI's alone (all that the first frame, the menu, needs;
// compiling the others there would delay it most on a first run, with no cache) or every one.
bool GlRenderer::Impl::buildPrograms(bool all, std::string& error) {
  const std::array<GLuint*, glsl::kPrograms> slots{
      &progs[kFlatProg].prog, &progs[kRoundProg].prog, &progs[kShadowProg].prog, &skyProg, &pictureProg, &uiProg};
  for (int i = 0; i < glsl::kPrograms; ++i) {
    if (*slots[i] || (!all && i != glsl::kUiProgram)) continue;
    const glsl::ProgramSource& src = glsl::kProgramSources[i];
    bool cached = false;
    *slots[i] = glsl::cachedProgram(programCache, src.name, src.vertex, src.fragment, error, cached);
    programsFromCache += cached;
    if (!*slots[i]) return false;  // deleteGl or the next attempt takes what was made
  }
  uUiScreen = glGetUniformLocation(uiProg, "uScreen");
  uAtlas = glGetUniformLocation(uiProg, "uAtlas");
  if (!all) return true;
  if (!symbolsGl.ready() && !symbolsGl.build(programCache, error, programsFromCache)) return false;
  for (int s = 0; s < symbols::GlSymbols::kSymbols; ++s)
    progs[size_t(kSymbolBoxProg + s)].prog = symbolsGl.boxProgram(s);
  progs[kSymbolBallProg].prog = symbolsGl.ballProgram();
  for (MeshProgram& p : progs) {
    p.viewProj = glGetUniformLocation(p.prog, "uViewProj");
    p.camPos = glGetUniformLocation(p.prog, "uCamPos");
    p.lightDir = glGetUniformLocation(p.prog, "uLightDir");
    p.fogColor = glGetUniformLocation(p.prog, "uFogColor");
    p.fog = glGetUniformLocation(p.prog, "uFog");
    p.sun = glGetUniformLocation(p.prog, "uSun");
    p.ambientUp = glGetUniformLocation(p.prog, "uAmbientUp");
    p.ambientDown = glGetUniformLocation(p.prog, "uAmbientDown");
  }
  uInvViewProj = glGetUniformLocation(skyProg, "uInvViewProj");
  uHasCamera = glGetUniformLocation(skyProg, "uHasCamera");
  uZenith = glGetUniformLocation(skyProg, "uZenith");
  uHorizon = glGetUniformLocation(skyProg, "uHorizon");
  uBelow = glGetUniformLocation(skyProg, "uBelow");
  uSkyFloor = glGetUniformLocation(skyProg, "uFloor");
  uSkyFogColor = glGetUniformLocation(skyProg, "uFogColor");
  uSkyFog = glGetUniformLocation(skyProg, "uFog");
  uPictureTex = glGetUniformLocation(pictureProg, "uPicture");
  programs3d = true;
  return true;
}

// Every GL object the renderer draws with, made in the current context. Glyph atlases already
// baked are uploaded again from their pixels.
bool GlRenderer::Impl::buildGl(std::string& error) {
  glBuilt = true;  // from here on, whatever was made is deleted if a later step fails
  programsFromCache = 0;
  if (!buildPrograms(false, error)) return false;

  glGenBuffers(1, &instanceVbo);
  meshes[kBox] = upload_mesh(meshes::box());
  meshes[kSphere] = upload_mesh(meshes::sphere());
  meshes[kCylinder] = upload_mesh(meshes::cylinder());
  meshes[kStar] = upload_mesh(meshes::star());
  meshes[kPlane] = upload_mesh(meshes::plane());
  meshes[kDome] = upload_mesh(meshes::dome());
  meshes[kBolt] = upload_mesh(meshes::bolt());
  glGenVertexArrays(1, &skyVao);
  glBindVertexArray(skyVao);
  glGenBuffers(1, &skyVbo);
  glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
  glBindVertexArray(0);

  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glGenBuffers(1, &uiIbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
  const GLsizei stride = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, rect)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, shape)));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, ring)));
  glBindVertexArray(0);

  if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) glRenderer = name;
  gles = !epoxy_is_desktop_gl();
  const char* wantStats = std::getenv("STARLANE_GL_STATS");
  stats.on = wantStats && *wantStats == '1' && epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
  if (stats.on) glGenQueries(2, stats.queries);
  for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer", "swrast"})
    if (glRenderer.find(soft) != std::string::npos) softwareGl = true;

  const uint8_t white = 255;
  uiWhite = coverageTexture(1, 1, &white);
  for (AtlasEntry& a : atlases) uploadAtlas(a);
  // Mesa's GLX ES contexts (llvmpipe) dropped texture uploads made in a fresh context before its
  // first flush: the glyphs sampled as empty. One flush once the objects are made settles them.
  glFlush();

  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    error = "OpenGL reported error " + std::to_string(err) + " while setting up the renderer";
    return false;
  }
  ready = true;
  GLint bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
  depthBits = glGetError() == GL_NO_ERROR ? bits : 16;
  GLint sampleBuffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  skyBlits = sampleBuffers == 0;
  return true;
}

// ---- 3D ----------------------------------------------------------------------------------------

void GlRenderer::Impl::addBurst(ObjectRef ref, const WorldPose& w, const palette::Material& mat, double age) {
  constexpr int kParticles = 44;
  constexpr float kLife = 1.3f;
  constexpr float kFlash = 0.28f;
  const float t = float(age);
  if (t < 0 || t > kLife) return;
  const float s = std::max({w.scale.x, w.scale.y, w.scale.z});
  const uint32_t seed = hash32(ref.slot * 7919u + ref.gen);
  if (t < kFlash) {
    // A bright flash that swells and fades in the first moments: the loss reads at a glance.
    const float k = t / kFlash;
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), w.position), glm::vec3(s * (0.9f + 2.2f * k)));
    translucent.push_back(
        {{m, glm::vec4(glm::mix(mat.color, glm::vec3(1.0f), 0.6f), 0.7f * (1.0f - k) * (1.0f - k)), {1.0f, 0, 0, 0}},
         kSphere,
         glm::dot(w.position - camPos, camFwd)});
  }
  for (int i = 0; i < kParticles; ++i) {
    const uint32_t h1 = hash32(seed + uint32_t(i) * 3u), h2 = hash32(h1), h3 = hash32(h2), h4 = hash32(h3);
    const float life = kLife * (0.6f + 0.4f * unit(h4));
    if (t > life) continue;
    const float yaw = unit(h1) * 6.2831853f;
    const float up = 0.15f + 0.85f * unit(h2);
    const glm::vec3 dir{std::cos(yaw) * std::sqrt(1 - up * up), up, std::sin(yaw) * std::sqrt(1 - up * up)};
    const float speed = (2.5f + 4.0f * unit(h3)) * s;
    glm::vec3 p = w.position + dir * speed * t;
    p.y -= 4.0f * t * t;
    const float size = s * (0.13f + 0.14f * unit(h2 ^ h4)) * (1.0f - t / life);
    const glm::vec3 axis =
        glm::normalize(glm::vec3(unit(h1 ^ 0x55u) - 0.5f, unit(h3) - 0.4f, unit(h4) - 0.5f) + glm::vec3(0.01f));
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(glm::angleAxis(t * 9.0f + float(i), axis));
    m = glm::scale(m, glm::vec3(size));
    // Every third piece is lighter so the cloud sparkles instead of reading as one blob.
    const glm::vec3 c = (i % 3 == 0) ? glm::mix(mat.color, glm::vec3(1.0f), 0.55f) : mat.color;
    opaque[kBox].push_back({m, glm::vec4(c, 1.0f), {std::max(mat.emissive, 0.45f), 0, 0, 0.1f}});
  }
}

// A taken star's sparkle: little glowing stars thrown up and out, shrinking away within its life.
void GlRenderer::Impl::addSparkle(ObjectRef ref, const WorldPose& w, const palette::Material& mat, double age) {
  constexpr int kParticles = 16;
  const float t = float(age);
  if (t < 0 || t > kSparkleLife) return;
  const float s = std::max({w.scale.x, w.scale.y, w.scale.z});
  const uint32_t seed = hash32(ref.slot * 104729u + ref.gen);
  const float face = std::atan2(-camFwd.x, -camFwd.z);
  for (int i = 0; i < kParticles; ++i) {
    const uint32_t h1 = hash32(seed + uint32_t(i) * 5u), h2 = hash32(h1), h3 = hash32(h2);
    const float life = kSparkleLife * (0.65f + 0.35f * unit(h3));
    if (t > life) continue;
    const float yaw = (float(i) + 0.5f * unit(h1)) * 6.2831853f / float(kParticles);
    const float up = 0.55f + 0.4f * unit(h2);
    const glm::vec3 dir{std::cos(yaw) * (1.0f - up * 0.5f), up, std::sin(yaw) * (1.0f - up * 0.5f)};
    const float speed = (3.5f + 3.0f * unit(h3)) * s;
    glm::vec3 p = w.position + dir * speed * t;
    p.y -= 4.0f * t * t;
    const float k = t / life;
    const float size = s * (0.45f + 0.25f * unit(h1 ^ h3)) * (1.0f - k * k);
    glm::mat4 m =
        glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(glm::angleAxis(face, glm::vec3(0, 1, 0)) *
                                                            glm::angleAxis(t * 6.0f + float(i), glm::vec3(0, 0, 1)));
    m = glm::scale(m, glm::vec3(size));
    const glm::vec3 c = (i % 2 == 0) ? glm::mix(mat.color, glm::vec3(1.0f), 0.5f) : mat.color;
    opaque[kStar].push_back({m, glm::vec4(c, 1.0f), {0.85f, 0, 0, 0.3f}});
  }
}

void GlRenderer::Impl::setView(const glm::mat4& viewProj, float fogEndDistance) {
  const glm::mat4 t = glm::transpose(viewProj);
  const std::array<glm::vec4, 6> planes{t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (size_t i = 0; i < planes.size(); ++i) frustum[i] = planes[i] / glm::length(glm::vec3(planes[i]));
  fogEnd = fogEndDistance;
}

// The meshes fit in the unit cube, so half the length of the model's three axes together bounds
// any of them, however scaled or turned.
bool GlRenderer::Impl::inView(const glm::mat4& model) const {
  const glm::vec3 c(model[3]);
  const float r = 0.5f * std::sqrt(glm::dot(glm::vec3(model[0]), glm::vec3(model[0])) +
                                   glm::dot(glm::vec3(model[1]), glm::vec3(model[1])) +
                                   glm::dot(glm::vec3(model[2]), glm::vec3(model[2])));
  for (const glm::vec4& p : frustum)
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  // Wholly in the fog it would be drawn in the fog's colour, which is the sky's there.
  return glm::length(c - camPos) - r <= fogEnd;
}

// What a material's name stands for never changes: found once, by the name, not by a walk of the
// palette's names for every object of every frame.
const GlRenderer::Impl::Named& GlRenderer::Impl::materialNamed(const std::string& name) {
  // Objects side by side in the scene mostly share their material (the pieces of the ground).
  if (lastNamed && name == lastName) return *lastNamed;
  auto it = namedMaterials.find(name);
  if (it == namedMaterials.end()) it = namedMaterials.emplace(name, namedFromPalette(name)).first;
  lastName = name;
  lastNamed = &it->second;
  return it->second;
}

GlRenderer::Impl::Named GlRenderer::Impl::namedFromPalette(const std::string& name) {
  Named n{{name, kUnknownMaterial, 1.0f, 0.0f}, palette::colourIndex(name), palette::isGatePane(name)};
  if (auto m = palette::find(name)) n.mat = *m;
  else
    for (const palette::Material& m : kScenery)
      if (m.name == name) n.mat = m;
  n.mat.name = {};  // it would point into this frame's scene
  return n;
}

void GlRenderer::Impl::collect(const RenderFrame& frame, const Scene& scene) {
  for (auto& v : opaque) v.clear();
  for (auto& v : decals) v.clear();
  markedBoxes.clear();
  markedBalls.clear();
  translucent.clear();
  shadows.clear();
  grounds.clear();
  casters.clear();
  const double now = frame.drawnTime;
  for (ObjectRef ref : scene.order()) {
    const Object* o = scene.get(ref);
    if (!o || !o->renderer || !scene.activeInHierarchy(ref)) continue;
    const RendererComp& rc = *o->renderer;
    const Named& named = materialNamed(rc.material);
    palette::Material mat = named.mat;
    if (const glm::vec3* c = look.materialColor(rc.material)) mat.color = *c;
    const float alpha = std::clamp(mat.alpha * rc.alpha, 0.0f, 1.0f);
    if (alpha <= 0.002f) continue;
    const WorldPose w = frame.poses.drawnPose(ref);

    ObjectState* spun = nullptr;
    if (rc.mesh == Mesh::Burst || rc.mesh == Mesh::Sparkle || rc.spin) {
      ObjectState& st = states[ref];
      spun = &st;
      const bool fresh = st.lastSeen + 1 != frameNo;
      st.lastSeen = frameNo;
      if (fresh) {
        st.shownAt = now;
        st.lastPos = w.position;
        st.roll = glm::quat(1.0f, 0, 0, 0);
      }
      if (rc.mesh == Mesh::Burst) {
        addBurst(ref, w, mat, now - st.shownAt);
        continue;
      }
      if (rc.mesh == Mesh::Sparkle) {
        addSparkle(ref, w, mat, now - st.shownAt);
        continue;
      }
      // Roll by the distance travelled over the ground, about the axis across the motion.
      glm::vec3 d = w.position - st.lastPos;
      d.y = 0;
      const float dist = glm::length(d);
      const float radius = 0.5f * std::max(w.scale.x, w.scale.z);
      if (dist > 1e-5f && dist < 5.0f && radius > 0)
        st.roll = glm::normalize(glm::angleAxis(dist / radius, glm::cross(glm::vec3(0, 1, 0), d / dist)) * st.roll);
      st.lastPos = w.position;
    }

    const MeshSlot slot = slotOf(rc.mesh);
    glm::mat4 model = glm::translate(glm::mat4(1.0f), w.position);
    if (spun) model *= glm::mat4_cast(spun->roll);
    if (slot == kStar) {
      // A star turns to face the camera and only swings a little about that, so it never shows
      // its thin edge; the swing follows its own turning, so it still looks alive.
      const glm::vec3 fwd = w.rotation * glm::vec3(0, 0, 1);
      const float swing = 0.5f * std::sin(std::atan2(fwd.x, fwd.z));
      const float face = std::atan2(-camFwd.x, -camFwd.z);
      model *= glm::mat4_cast(glm::angleAxis(face + swing, glm::vec3(0, 1, 0)));
    } else {
      model *= glm::mat4_cast(w.rotation);
    }
    model = glm::scale(model, slot == kBolt ? w.scale * kBoltStretch : w.scale);
    // The symbol is laid on the object as it stands: it keeps still on a rolling ball, so it can be
    // read while the ball runs.
    const glm::mat4 posed =
        spun ? glm::scale(glm::translate(glm::mat4(1.0f), w.position) * glm::mat4_cast(w.rotation), w.scale) : model;
    const int colour = named.colour;

    if (named.gatePane) {
      // A gate is its frame: what is seen through it keeps its own colour.
      if (!inView(model)) continue;
      const float frameAlpha = std::clamp(rc.alpha, 0.0f, 1.0f);
      for (const symbols::FramePart& part : symbols::gateFrame(w.scale)) {
        const glm::mat4 pm = model * part.local;
        const Instance pi{pm, glm::vec4(mat.color, frameAlpha), {0.08f, 0.0f, 0.09f, 0.06f}};
        if (frameAlpha < 0.999f) {
          translucent.push_back({pi, kBox, glm::dot(glm::vec3(pm[3]) - camPos, camFwd)});
          continue;
        }
        if (assist && part.carriesSymbol) markedBoxes.push_back(withSymbol(pi, colour));
        else opaque[kBox].push_back(pi);
      }
      continue;
    }

    float emissive = mat.emissive, gloss = 0.06f, edge = 0.0f;
    if (slot == kSphere) gloss = 0.3f;
    if (slot == kStar) emissive = std::max(emissive, 0.45f), gloss = 0.6f;
    if (slot == kBolt) emissive = 0.8f, gloss = 0.5f;
    // Boxes are edge-lit along a thin band of their rims, a cheap stand-in for a bevel.
    if (slot == kBox) edge = 0.09f;
    const Instance inst{model, glm::vec4(mat.color, alpha), {emissive, rc.spin ? 1.0f : 0.0f, edge, gloss}};
    const bool seen = inView(model);
    if (alpha < 0.999f) {
      if (seen) translucent.push_back({inst, slot, glm::dot(w.position - camPos, camFwd)});
      continue;
    }
    const bool carriesSymbol =
        seen && assist && colour >= 0 && std::max({w.scale.x, w.scale.y, w.scale.z}) >= symbols::kSmallestCarrier;
    // A box marks its own symbol, unless it rolls: the symbol keeps still on what rolls.
    const bool marksItself = carriesSymbol && slot == kBox && !spun;
    // A ball marks its own too, kept still as it rolls: a decal would draw its many triangles again.
    const bool ballMarks = carriesSymbol && slot == kSphere;
    // Grounds count for the shadow even out of view: the ball's may be just off screen.
    if (marksItself) markedBoxes.push_back(withSymbol(inst, colour));
    else if (ballMarks) markedBalls.push_back(ballWithSymbol(inst, colour, spun ? spun->roll : glm::quat(1, 0, 0, 0)));
    else if (seen) opaque[slot].push_back(inst);
    if (slot == kBolt && seen) {
      // The glow: a larger, lighter shell of the bolt, see-through.
      glm::mat4 halo = glm::scale(model, glm::vec3(1.9f, 1.9f, 1.35f));
      translucent.push_back({{halo, glm::vec4(glm::mix(mat.color, glm::vec3(1.0f), 0.45f), 0.32f), {1.0f, 0, 0, 0}},
                             kBolt,
                             glm::dot(w.position - camPos, camFwd)});
    }
    if (carriesSymbol && !marksItself && !ballMarks) {
      const symbols::Decal d = symbols::decal(posed, colour);
      decals[slot].push_back({d.model, d.ink, d.params});
    }

    if (slot == kBox || slot == kPlane) {
      const glm::mat3 a(model);
      const glm::vec3 half{0.5f, slot == kPlane ? 0.0f : 0.5f, 0.5f};
      const glm::vec3 ext = glm::abs(a[0]) * half.x + glm::abs(a[1]) * half.y + glm::abs(a[2]) * half.z;
      // Wide pieces are what shadows fall on; smaller boxes in view cast one.
      if ((2.0f * ext.x) * (2.0f * ext.z) >= 12.0f) grounds.push_back({w.position - ext, w.position + ext});
      else if (seen && slot == kBox) casters.push_back({w.position - ext, w.position + ext, false});
    }
    if (slot == kSphere && o->body && o->body->type == BodyType::Dynamic) {
      const float r = 0.5f * std::max({w.scale.x, w.scale.y, w.scale.z});
      casters.push_back({w.position - glm::vec3(r), w.position + glm::vec3(r), true});
    }
  }
  addShadows();
  dropHidden();

  std::sort(translucent.begin(), translucent.end(), [](const Translucent& a, const Translucent& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.mesh != b.mesh ? a.mesh < b.mesh : std::memcmp(&a.inst, &b.inst, sizeof(Instance)) < 0;
  });

  // One upload for the frame: opaque meshes in turn and the marked boxes, then the shadows, then
  // the translucent ones, then the decals.
  // The opaque ones go nearest first, so that depth testing rejects what is covered before it is
  // shaded. Ties go in an order of their own (where surfaces meet, the first drawn keeps the
  // pixel), so that what was dropped as hidden leaves the rest drawn as they would have been. Each
  // depth is found once and the sort moves only it and an index; the lists themselves keep the
  // order they were collected in.
  upload.clear();
  // The marked boxes go in runs of one symbol (each drawn by its symbol's program), nearest first
  // within a run. A marked ball goes with its roll packed for the symbol.
  const auto nearestFirst = [this](const auto& v, bool bySymbol) {
    byDepth.clear();
    for (size_t k = 0; k < v.size(); ++k)
      byDepth.push_back({glm::dot(glm::vec3(instanceOf(v[k]).model[3]) - camPos, camFwd), uint32_t(k)});
    std::sort(byDepth.begin(), byDepth.end(), [&v, bySymbol](const DepthKey& a, const DepthKey& b) {
      const Instance &ia = instanceOf(v[a.index]), &ib = instanceOf(v[b.index]);
      if (bySymbol && ia.params.y != ib.params.y) return ia.params.y < ib.params.y;
      return a.depth != b.depth ? a.depth < b.depth : std::memcmp(&ia, &ib, sizeof(Instance)) < 0;
    });
    for (const DepthKey& k : byDepth) upload.push_back(uploaded(v[k.index]));
  };
  for (auto& v : opaque) nearestFirst(v, false);
  nearestFirst(markedBoxes, true);
  nearestFirst(markedBalls, false);
  upload.insert(upload.end(), shadows.begin(), shadows.end());
  for (const Translucent& t : translucent) upload.push_back(t.inst);
  for (auto& v : decals) upload.insert(upload.end(), v.begin(), v.end());
}

// The opaque boxes and planes in view lay what they certainly cover; what lies wholly behind them
// is dropped: the depth test would reject all of it, but software GL shades it first. A shadow is
// asked about as the flat quad it is, with its polygon offset; decals are few and stay.
void GlRenderer::Impl::dropHidden() {
  for (const Instance& i : opaque[kBox]) occlusion.addBox(i.model);
  for (const Instance& i : markedBoxes) occlusion.addBox(i.model);
  for (const Instance& i : opaque[kPlane]) occlusion.addPlane(i.model);
  occlusion.finish();
  dropped = 0;
  if (!cullHidden || depthBits <= 0) return;
  const auto drop = [this](auto& list, auto hidden) { dropped += int(std::erase_if(list, hidden)); };
  const auto box = [this](const Instance& i) { return occlusion.hidden(i.model); };
  for (auto& v : opaque) drop(v, box);
  drop(markedBoxes, box);
  drop(markedBalls, [this](const MarkedBall& b) { return occlusion.hidden(b.inst.model); });
  drop(shadows, [this](const Instance& i) { return occlusion.hiddenPlane(i.model); });
  drop(translucent, [this](const Translucent& t) { return occlusion.hidden(t.inst.model); });
}

// A soft shadow on the highest wide surface below each caster, fading as the caster rises off it:
// a disc under a ball, a rounded footprint under a box, put a little away from the sun. Boxes side
// by side at one height (a wall of blocks) share one footprint, so their shadows do not darken
// where they overlap, and fewer quads are drawn.
void GlRenderer::Impl::addShadows() {
  std::sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) {
    if (a.round != b.round) return a.round < b.round;
    if (a.min.z != b.min.z) return a.min.z < b.min.z;
    return a.min.x < b.min.x;
  });
  size_t kept = 0;
  for (size_t i = 0; i < casters.size(); ++i) {
    Caster& c = casters[i];
    if (kept > 0 && !c.round) {
      Caster& p = casters[kept - 1];
      constexpr float kTouch = 0.06f;
      if (!p.round && std::abs(p.min.z - c.min.z) < kTouch && std::abs(p.max.z - c.max.z) < kTouch &&
          std::abs(p.min.y - c.min.y) < kTouch && c.min.x <= p.max.x + kTouch) {
        p.max = glm::max(p.max, c.max);
        p.min = glm::min(p.min, c.min);
        continue;
      }
    }
    casters[kept++] = c;
  }
  casters.resize(kept);

  const glm::vec2 away = -glm::vec2(look.sunDirection.x, look.sunDirection.z) /
                         std::max(0.2f, glm::length(glm::vec2(look.sunDirection.x, look.sunDirection.z)));
  for (const Caster& c : casters) {
    const glm::vec3 mid = 0.5f * (c.min + c.max);
    float top = -1e30f;
    for (const Aabb& g : grounds)
      if (mid.x >= g.min.x && mid.x <= g.max.x && mid.z >= g.min.z && mid.z <= g.max.z &&
          g.max.y <= c.min.y + 0.25f * (c.max.y - c.min.y))
        top = std::max(top, g.max.y);
    if (top < -1e29f) continue;
    const float h = std::max(0.0f, c.min.y - top);
    // A ball's shadow is what tells its height over the ground, so it reaches further up.
    const float fade = std::clamp(1.0f - h / (c.round ? 1.6f * kShadowReach : kShadowReach), 0.0f, 1.0f);
    const float a = kShadowStrength * (c.round ? 1.45f : 1.0f) * fade;
    if (a <= 0.01f) continue;
    glm::vec2 half = 0.5f * glm::vec2(c.max.x - c.min.x, c.max.z - c.min.z);
    float soft = kShadowSoftness * (1.0f + h * 0.6f);
    glm::vec2 centre{mid.x, mid.z};
    if (c.round) {
      // A ball touches the ground at one point: a disc that widens as it rises.
      soft = half.x * (1.7f + h * 0.4f);
      half = glm::vec2(0.0f);
    } else {
      centre += away * std::min(0.35f, 0.15f * (c.max.y - c.min.y));
    }
    glm::mat4 m = glm::translate(glm::mat4(1.0f), {centre.x, top + 0.01f, centre.y});
    m = glm::scale(m, glm::vec3(2.0f * (half.x + soft), 1.0f, 2.0f * (half.y + soft)));
    shadows.push_back({m, glm::vec4(look.shadow, a), {half.x, half.y, soft, 0}});
  }
}

void GlRenderer::Impl::drawInstances(MeshSlot slot, size_t first, size_t count) {
  if (count == 0) return;
  const GpuMesh& g = meshes[slot];
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t base = first * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + c * sizeof(glm::vec4)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<void*>(base + offsetof(Instance, color)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<void*>(base + offsetof(Instance, params)));
  glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT, nullptr, GLsizei(count));
}

void GlRenderer::Impl::draw3d(const RenderFrame& frame, const Scene& scene) {
  look = scene.look;
  ObjectRef camRef;
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (o && o->camera && scene.activeInHierarchy(r)) {
      camRef = r;
      break;
    }
  }

  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  const Object* cam = scene.get(camRef);
  if (!cam) {
    glDisable(GL_DEPTH_TEST);
    drawSky(false, glm::mat4(1.0f));
    return;
  }
  const WorldPose cw = frame.poses.drawnPose(camRef);
  camPos = cw.position;
  camFwd = glm::normalize(cw.rotation * glm::vec3(0, 0, 1));
  const glm::vec3 up = glm::normalize(cw.rotation * glm::vec3(0, 1, 0));
  // Left-handed view: the camera looks along +z with +x to its right, as the scene data assumes.
  const glm::mat4 view = glm::lookAtLH(camPos, camPos + camFwd, up);
  const CameraComp& cc = *cam->camera;
  const float nearP = std::max(0.001f, cc.nearPlane), farP = std::max(nearP * 2.0f, cc.farPlane);
  const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cc.fovY, 1.0f, 170.0f)),
                                               float(columnW) / float(height), nearP, farP);
  const glm::mat4 viewProj = proj * view;

  const float fogStart = std::min(60.0f, farP * 0.4f), fogEnd = std::min(220.0f, farP);
  fogRange = {fogStart, fogEnd};
  setView(viewProj, fogEnd);
  occlusion.begin({viewProj, camPos, columnW, height, nearP, farP, depthBits});
  collect(frame, scene);
  if (!upload.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const size_t bytes = upload.size() * sizeof(Instance);
    if (bytes > instanceCapacity) {
      instanceCapacity = std::max(bytes, instanceCapacity * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), upload.data());
  }

  for (const MeshProgram& p : progs) {
    glUseProgram(p.prog);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    if (p.camPos >= 0) glUniform3fv(p.camPos, 1, glm::value_ptr(camPos));
    if (p.lightDir >= 0) glUniform3fv(p.lightDir, 1, glm::value_ptr(look.sunDirection));
    if (p.fogColor >= 0) glUniform3fv(p.fogColor, 1, glm::value_ptr(look.fog));
    if (p.fog >= 0) glUniform2f(p.fog, fogStart, 1.0f / std::max(1e-3f, fogEnd - fogStart));
    if (p.sun >= 0) glUniform3fv(p.sun, 1, glm::value_ptr(look.sun));
    if (p.ambientUp >= 0) glUniform3fv(p.ambientUp, 1, glm::value_ptr(look.ambientUp));
    if (p.ambientDown >= 0) glUniform3fv(p.ambientDown, 1, glm::value_ptr(look.ambientDown));
  }

  // A steady view's sky is copied from its picture under the whole view before anything is drawn:
  // a same-sized copy between buffers of one format is a plain copy of memory on software GL, far
  // cheaper than shading the pieces the opaque pass leaves, even though it writes every pixel.
  skyCopied = !wholeSky && skyBlits && skyPicture(proj, glm::mat3(view)[1]);
  ++(skyCopied ? stats.skyCopied : stats.skyShaded);
  if (skyCopied) copySkyPicture();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The left-handed view mirrors the screen, so outward faces arrive clockwise.
  glFrontFace(GL_CW);
  std::array<size_t, kMeshSlots> first{};
  size_t at = 0;
  for (int s = 0; s < kMeshSlots; ++s) {
    first[s] = at;
    at += opaque[s].size();
  }
  // The small near ones first (the ball), then the rest; each draw runs nearest first.
  glUseProgram(progs[kRoundProg].prog);
  for (MeshSlot s : {kSphere, kStar, kBolt, kCylinder}) drawInstances(s, first[s], opaque[s].size());
  if (!markedBalls.empty()) {
    symbolsGl.bindAtlas();
    glUseProgram(progs[kSymbolBallProg].prog);
    drawInstances(kSphere, at + markedBoxes.size(), markedBalls.size());
  }
  glUseProgram(progs[kFlatProg].prog);
  for (MeshSlot s : {kBox, kPlane, kDome}) drawInstances(s, first[s], opaque[s].size());
  // The marked boxes lie in the upload in runs of one symbol.
  for (size_t i = 0, run = 0; i < markedBoxes.size(); i += run) {
    const float symbol = upload[at].params.y;
    for (run = 1; i + run < markedBoxes.size() && upload[at + run].params.y == symbol;) ++run;
    glUseProgram(progs[size_t(kSymbolBoxProg + int(symbol))].prog);
    drawInstances(kBox, at, run);
    at += run;
  }
  at += markedBalls.size();

  // Colour-assist symbols on what was just drawn: the same surfaces, pulled a little forward.
  size_t decalAt = at + shadows.size() + translucent.size();
  if (decalAt < upload.size()) {
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    symbolsGl.bindAtlas();
    symbolsGl.beginDecals(viewProj, camPos, look.sunDirection, {fogStart, 1.0f / std::max(1e-3f, fogEnd - fogStart)});
    for (int s = 0; s < kMeshSlots; ++s) {
      drawInstances(MeshSlot(s), decalAt, decals[s].size());
      decalAt += decals[s].size();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
  }

  // Else the sky last among the opaque, at the far plane: covered pixels fail the depth test unshaded.
  glDepthMask(GL_FALSE);
  if (!skyCopied) {
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    drawSky(true, glm::inverse(viewProj));
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
  }

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (!shadows.empty()) {
    glUseProgram(progs[kShadowProg].prog);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    drawInstances(kPlane, at, shadows.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  at += shadows.size();
  // Translucent objects back to front, runs of the same mesh in one draw.
  for (size_t i = 0; i < translucent.size();) {
    size_t j = i + 1;
    while (j < translucent.size() && translucent[j].mesh == translucent[i].mesh) ++j;
    const MeshSlot slot = translucent[i].mesh;
    glUseProgram(progs[slot == kBox || slot == kPlane || slot == kDome ? kFlatProg : kRoundProg].prog);
    drawInstances(slot, at + i, j - i);
    i = j;
  }
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
}

// The floor lit as an upward face, in the scenery colour a look may give it, and the camera's height
// above it; zero for none.
glm::vec4 GlRenderer::Impl::skyFloor() const {
  if (!look.hasFloor || camPos.y <= look.floorY) return glm::vec4(0.0f);
  glm::vec3 base = kScenery[3].color;  // "valley"
  if (const glm::vec3* c = look.materialColor("valley")) base = *c;
  return glm::vec4(base * (look.ambientUp + look.sun * std::max(look.sunDirection.y, 0.0f)), camPos.y - look.floorY);
}

void GlRenderer::Impl::drawSkyUniforms(bool hasCamera, const glm::mat4& invViewProj) {
  glUniform3fv(uZenith, 1, glm::value_ptr(look.zenith));
  glUniform3fv(uHorizon, 1, glm::value_ptr(look.horizon));
  glUniform3fv(uBelow, 1, glm::value_ptr(look.below));
  const glm::vec4 floor = hasCamera ? skyFloor() : glm::vec4(0.0f);
  glUniform4fv(uSkyFloor, 1, glm::value_ptr(floor));
  glUniform3fv(uSkyFogColor, 1, glm::value_ptr(look.fog));
  glUniform2f(uSkyFog, fogRange.x, 1.0f / std::max(1e-3f, fogRange.y - fogRange.x));
  glUniform1i(uHasCamera, hasCamera ? 1 : 0);
  glUniformMatrix4fv(uInvViewProj, 1, GL_FALSE, glm::value_ptr(invViewProj));
}

// What the sky's picture depends on: the projection, the world's up axis as the camera sees it, the
// floor, the fog, the colours and the size.
GlRenderer::Impl::SkyKey GlRenderer::Impl::skyKey(const glm::mat4& proj, const glm::vec3& worldUp) const {
  SkyKey k{};
  auto at = k.begin();
  const auto put = [&at](const float* v, size_t n) { at = std::copy(v, v + n, at); };
  put(glm::value_ptr(proj), 16);
  put(glm::value_ptr(worldUp), 3);
  put(glm::value_ptr(skyFloor()), 4);
  const float rest[] = {fogRange.x, fogRange.y, float(columnW), float(height)};
  put(rest, 4);
  for (const glm::vec3* c : {&look.zenith, &look.horizon, &look.below, &look.fog}) put(glm::value_ptr(*c), 3);
  return k;
}

namespace {

// A view from the origin with the world's up axis at `worldUp` (in view space) and its forward
// axis in the world's y-z plane, looking towards +z. A pixel's sky colour follows only its ray's
// height over the horizon, which a turn about the world's up axis keeps: so this view's sky is
// that of every camera tilted and rolled alike, wherever it stands and faces.
glm::mat4 levelView(const glm::vec3& worldUp) {
  glm::vec3 side = glm::cross(worldUp, glm::vec3(0, 0, 1));
  // Looking straight up or down, any heading does.
  if (glm::dot(side, side) < 1e-8f) side = glm::cross(worldUp, glm::vec3(0, 1, 0));
  const glm::vec3 x = glm::normalize(side);
  return glm::mat4(glm::mat3(x, worldUp, glm::cross(x, worldUp)));
}

}  // namespace

// Whether the sky's picture is ready for this view. It is drawn when the view is the one the frame
// before asked for too: a camera that keeps tilting or rising has its sky found along its rays.
bool GlRenderer::Impl::skyPicture(const glm::mat4& proj, const glm::vec3& worldUp) {
  const SkyKey key = skyKey(proj, worldUp);
  // The camera's pose comes out of its transforms a rounding apart from frame to frame: a turn of
  // 1e-5 moves the sky by a hundredth of a pixel.
  const auto same = [](const SkyKey& a, const SkyKey& b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1e-5f * std::max(1.0f, std::abs(a[i]))) return false;
    return true;
  };
  const bool steady = same(key, skyAsked);
  skyAsked = key;
  if (skyCacheValid && same(key, skyCached)) return true;
  if (!steady) return false;
  GLint drawFb = 0, readFb = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  const bool complete = pictureTarget(skyFbo, skyTex, skyTexW, skyTexH, columnW, height, true) != 0;
  if (complete) {
    ++stats.skyPictures;
    glViewport(0, 0, columnW, height);
    glDisable(GL_DEPTH_TEST);
    // Upside down: the frame's buffer keeps its rows top first where a texture keeps them bottom
    // first, so the copy that turns it back moves rows as they lie in memory.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f));
    drawSky(true, glm::inverse(flip * proj * levelView(worldUp)), true);
    glEnable(GL_DEPTH_TEST);
    glViewport(columnX, 0, columnW, height);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
  skyCacheValid = complete;
  skyCached = key;
  return complete;
}

// Binds a framebuffer drawing into a w x h texture (made or resized as needed); 0 when the driver
// cannot draw into it. A picture copied into the frame's buffer (`likeTheFrame`) is kept blue first,
// as software GL keeps a window's pixels: a copy between buffers laid out alike is a plain copy of
// memory there, where red-first into blue-first goes through a shader. Asked for no particular
// layout, with blue-first pixels, the driver keeps them so.
GLuint GlRenderer::Impl::pictureTarget(GLuint& fbo, GLuint& tex, int& texW, int& texH, int w, int h,
                                       bool likeTheFrame) {
  if (!fbo) glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (texW == w && texH == h) return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? fbo : 0;
  if (!tex) glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  texW = w;
  texH = h;
  const bool blueFirst = likeTheFrame && (!gles || epoxy_has_gl_extension("GL_EXT_texture_format_BGRA8888"));
  if (blueFirst) {
    glTexImage2D(GL_TEXTURE_2D, 0, gles ? GL_BGRA_EXT : GL_RGBA, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return fbo;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? fbo : 0;
}

// The sky's picture copied over the view's column, turned the right way up.
void GlRenderer::Impl::copySkyPicture() {
  GLint readFb = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyFbo);
  glBlitFramebuffer(0, height, columnW, 0, columnX, 0, columnX + columnW, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
}

// The sky's pieces (or the whole view), shaded along their rays.
void GlRenderer::Impl::drawSky(bool hasCamera, const glm::mat4& invViewProj, bool whole) {
  glUseProgram(skyProg);
  drawSkyUniforms(hasCamera, invViewProj);
  skyVerts.clear();
  if (hasCamera && !wholeSky && !whole) skyPieces();
  else skyVerts.insert(skyVerts.end(), {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}});
  drawNdc(skyVerts);
}

// Triangles in the viewport's NDC, drawn with the bound program through the sky's vertex array.
void GlRenderer::Impl::drawNdc(const std::vector<glm::vec2>& verts) {
  if (verts.empty()) return;
  glBindVertexArray(skyVao);
  glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
  if (verts.size() > skyCapacity) {
    skyCapacity = std::max(verts.size(), skyCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(skyCapacity * sizeof(glm::vec2)), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(verts.size() * sizeof(glm::vec2)), verts.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
}

namespace {
constexpr int kUiTile = 8;  // pixels on a side of the UI picture's tiles
}  // namespace

// The sky is drawn last among the opaque, at the far plane, so the depth test keeps it off what
// is drawn; software GL still runs the shader's early part for every pixel the sky's triangles
// cover. So the sky's pieces hold only the cells of the occlusion grid that the opaque boxes do
// not certainly cover (and a little beside them): a conservative cut, never a hole, since what it
// leaves out is drawn over anyway.
void GlRenderer::Impl::skyPieces() {
  occlusion.openPieces(skyOpenPieces);
  const float w = float(columnW), h = float(height);
  const auto ndc = [&](float x, float y) { return glm::vec2(x / w * 2.0f - 1.0f, y / h * 2.0f - 1.0f); };
  for (const OcclusionGrid::Piece& p : skyOpenPieces) {
    const glm::vec2 a = ndc(p.l0, p.y0), b = ndc(p.r0, p.y0), c = ndc(p.r1, p.y1), d = ndc(p.l1, p.y1);
    skyVerts.insert(skyVerts.end(), {a, b, c, a, c, d});
  }
}

// ---- UI ----------------------------------------------------------------------------------------

const std::vector<uint32_t>& GlRenderer::Impl::charset(FaceId face) const {
  return face == FaceId::Icons ? iconCharset : text::textCharset();
}

AtlasEntry* GlRenderer::Impl::atlasFor(FaceId face, float px, const std::vector<uint32_t>& extra) {
  const int size = atlasSizeFor(px);
  for (AtlasEntry& a : atlases)
    if (a.face == face && a.size == size) {
      a.lastUsed = frameNo;
      return &a;
    }
  // Baking happens once per face and size; the oldest atlas makes room when there are many.
  if (atlases.size() >= 24) {
    auto old = std::min_element(atlases.begin(), atlases.end(),
                                [](const AtlasEntry& a, const AtlasEntry& b) { return a.lastUsed < b.lastUsed; });
    dropTexture(old->texture);
    atlases.erase(old);
  }
  const text::FontFace& f = face == FaceId::Icons ? iconFace : face == FaceId::Bold ? bold : regular;
  std::string error;
  wanted.clear();
  if (face == FaceId::Icons) wanted.push_back(kUnknownIcon);
  else
    for (char c : kSeedText) wanted.push_back(uint32_t(c));
  const std::vector<uint32_t>& set = charset(face);
  for (uint32_t cp : extra)
    if (std::binary_search(set.begin(), set.end(), cp)) wanted.push_back(cp);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  auto atlas = text::GlyphAtlas::bake(f, float(size), wanted, error);
  if (!atlas) return nullptr;
  AtlasEntry e{face, size, std::move(atlas), 0, frameNo};
  uploadAtlas(e);
  atlases.push_back(std::move(e));
  return &atlases.back();
}

// An atlas gets the characters of `text` it lacks (those of its character set; others are drawn
// as '?', which it holds), baked again with them.
bool GlRenderer::Impl::ensureText(AtlasEntry& a, std::string_view s) {
  const std::vector<uint32_t>& whole = text::textCharset();
  wanted.clear();
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = text::nextCodepoint(s, i);
    if (cp != '\n' && !a.atlas->find(cp) && std::binary_search(whole.begin(), whole.end(), cp)) wanted.push_back(cp);
  }
  return ensureCodepoints(a);
}

// Adds `wanted` to an atlas, baking it again and replacing its texture; `wanted` may be empty.
bool GlRenderer::Impl::ensureCodepoints(AtlasEntry& a) {
  if (wanted.empty()) return true;
  const std::vector<uint32_t>& have = a.atlas->codepoints();
  wanted.insert(wanted.end(), have.begin(), have.end());
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  const text::FontFace& f = a.face == FaceId::Icons ? iconFace : a.face == FaceId::Bold ? bold : regular;
  std::string error;
  auto atlas = text::GlyphAtlas::bake(f, float(a.size), wanted, error);
  if (!atlas) return false;
  dropTexture(a.texture);
  a.atlas = std::move(atlas);
  uploadAtlas(a);
  return true;
}

void GlRenderer::Impl::pushQuad(glm::vec2 a, glm::vec2 b, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 color, glm::vec4 rect,
                                glm::vec4 shape, glm::vec4 ring) {
  const bool glyph = shape.y > 0.5f && shape.y < 1.5f;
  const GLuint tex = glyph ? boundAtlas : uiWhite;
  if (glyph) {
    // A glyph is a shape with no edge in reach, so its coverage is the atlas's alone.
    rect = glm::vec4(0.0f, 0.0f, 1e4f, 1e4f);
    shape = glm::vec4(0.0f);
    ring = glm::vec4(0.0f);
  } else {
    uv0 = uv1 = glm::vec2(0.5f);
  }
  uiQuadsReach.min = glm::min(uiQuadsReach.min, glm::min(a, b));
  uiQuadsReach.max = glm::max(uiQuadsReach.max, glm::max(a, b));
  if (uiMeasuring) return;
  if (uiRecording && (color.a > 0.0f || ring.a > 0.0f)) markUiTiles(a, b, rect, shape.x);
  const size_t quad = uiVerts.size() / 4;
  if (uiRuns.empty() || uiRuns.back().texture != tex) uiRuns.push_back({tex, quad, 0});
  ++uiRuns.back().quads;
  // rect.xy is the shape-local position of corner a; the opposite corner follows from the size.
  const glm::vec2 l0{rect.x, rect.y}, l1 = l0 + (b - a);
  uiVerts.push_back({a, uv0, color, {l0.x, l0.y, rect.z, rect.w}, shape, ring});
  uiVerts.push_back({{b.x, a.y}, {uv1.x, uv0.y}, color, {l1.x, l0.y, rect.z, rect.w}, shape, ring});
  uiVerts.push_back({b, uv1, color, {l1.x, l1.y, rect.z, rect.w}, shape, ring});
  uiVerts.push_back({{a.x, b.y}, {uv0.x, uv1.y}, color, {l0.x, l1.y, rect.z, rect.w}, shape, ring});
}

// Marks the tiles where a quad from a to b can give a pixel any colour: those with a pixel centre
// inside the quad where its rounded box (rect as pushQuad takes it, corner radius `radius`) reaches,
// grown by the half pixel of its soft edge. A ring lies inside that edge, a glyph's box is all
// reach. The rest of the quad's rectangle stays unmarked, so the copy leaves it alone.
void GlRenderer::Impl::markUiTiles(glm::vec2 a, glm::vec2 b, glm::vec4 rect, float radius) {
  // A pixel's coverage is 0.5 - d at distance d past the edge; a little more for the rounding of
  // the interpolated position.
  constexpr float kReach = 0.5f + 1.0f / 16.0f;
  const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  const glm::vec2 toLocal = glm::vec2(rect.x, rect.y) - a;  // shape-local position less screen position
  const glm::vec2 core = glm::max(glm::vec2(rect.z, rect.w) - radius, 0.0f);  // the box the rounding grows from
  // How far the pixel centres of [t0, t0 + kUiTile) inside the quad lie outside the core along one
  // axis; negative when there are none.
  const auto gap = [](float t0, float qlo, float qhi, float shift, float half) {
    const float p0 = std::max(qlo, t0 + 0.5f), p1 = std::min(qhi, t0 + float(kUiTile) - 0.5f);
    if (p0 > p1) return -1.0f;
    return std::max({0.0f, p0 + shift - half, -half - (p1 + shift)});
  };
  const int x0 = std::max(0, int(std::floor(lo.x)) / kUiTile), x1 = std::min(uiTilesW - 1, int(hi.x) / kUiTile);
  const int y0 = std::max(0, int(std::floor(lo.y)) / kUiTile), y1 = std::min(uiTilesH - 1, int(hi.y) / kUiTile);
  for (int y = y0; y <= y1; ++y) {
    const float gy = gap(float(y * kUiTile), lo.y, hi.y, toLocal.y, core.y);
    if (gy < 0.0f) continue;
    for (int x = x0; x <= x1; ++x) {
      const float gx = gap(float(x * kUiTile), lo.x, hi.x, toLocal.x, core.x);
      if (gx >= 0.0f && std::sqrt(gx * gx + gy * gy) - radius < kReach) uiTiles[size_t(y * uiTilesW + x)] = 1;
    }
  }
}

void GlRenderer::Impl::flushUi() {
  if (uiVerts.empty()) return;
  const size_t quads = uiVerts.size() / 4;
  glBindVertexArray(uiVao);
  if (quads > uiQuadCapacity) {
    uiQuadCapacity = std::max(quads, uiQuadCapacity * 2);
    std::vector<uint32_t> idx;
    idx.reserve(uiQuadCapacity * 6);
    for (uint32_t q = 0; q < uiQuadCapacity; ++q)
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiQuadCapacity * 4 * sizeof(UiVertex)), nullptr, GL_STREAM_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(uiVerts.size() * sizeof(UiVertex)), uiVerts.data());
  glUseProgram(uiProg);
  for (const UiRun& run : uiRuns) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    glDrawElements(GL_TRIANGLES, GLsizei(run.quads * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(run.firstQuad * 6 * sizeof(uint32_t)));
  }
  uiVerts.clear();
  uiRuns.clear();
}

void GlRenderer::Impl::useAtlas(GLuint tex) { boundAtlas = tex; }

// Deletes a texture that queued quads may still sample: they are drawn first.
void GlRenderer::Impl::dropTexture(GLuint& tex) {
  for (const UiRun& run : uiRuns)
    if (run.texture == tex) {
      flushUi();
      break;
    }
  if (boundAtlas == tex) boundAtlas = 0;
  glDeleteTextures(1, &tex);
  tex = 0;
}

void GlRenderer::Impl::drawText(const UiElement& e, const ui::RectPx& r, float canvas, glm::vec4 color) {
  const FaceId id = e.bold ? FaceId::Bold : FaceId::Regular;
  const text::FontFace& face = e.bold ? bold : regular;
  const float want = e.fontSize * canvas;
  if (want < 1.0f || e.text.empty()) return;
  AtlasEntry* a = atlasFor(id, want);
  if (!a || !ensureText(*a, e.text)) return;
  const glm::vec2 box = r.size();
  const float px = text::fitSize(face, *a->atlas, e.text, want, box.x * 0.96f, box.y);
  if (atlasSizeFor(px) != a->size && (!(a = atlasFor(id, px)) || !ensureText(*a, e.text))) return;
  useAtlas(a->texture);
  const text::GlyphAtlas& atlas = *a->atlas;
  const float k = px / atlas.pixelSize();
  int lines = 1;
  text::measureWidth(atlas, e.text, px, &lines);
  // Lines centred as a block on the cap height, so digits and capitals sit in the middle.
  const float lineH = face.lineHeight(px);
  const float blockH = face.capHeight(px) + float(lines - 1) * lineH;
  float baseline = std::round(r.center().y - blockH * 0.5f + face.capHeight(px));
  const std::string_view s = e.text;
  size_t lineStart = 0;
  while (lineStart <= s.size()) {
    size_t lineEnd = s.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = s.size();
    const std::string_view line = s.substr(lineStart, lineEnd - lineStart);
    const float w = text::measureWidth(atlas, line, px);
    float x = e.align == TextAlign::Left    ? r.min.x
              : e.align == TextAlign::Right ? r.max.x - w
                                            : r.center().x - w * 0.5f;
    x = std::round(x);
    for (size_t i = 0; i < line.size();) {
      const uint32_t cp = text::nextCodepoint(line, i);
      const text::Glyph* g = atlas.find(cp);
      if (!g) g = atlas.find('?');
      if (!g) continue;
      if (g->x1 > g->x0)
        pushQuad({x + g->x0 * k, baseline + g->y0 * k}, {x + g->x1 * k, baseline + g->y1 * k}, {g->u0, g->v0},
                 {g->u1, g->v1}, color, glm::vec4(0.0f), {0, 1, 0, 0});
      x += g->advance * k;
    }
    baseline += lineH;
    lineStart = lineEnd + 1;
  }
}

// The icon's codepoint (the unknown icon's for a name there is none of) and its em size in pixels;
// false when it has no outline or would be drawn under a pixel.
bool GlRenderer::Impl::iconSize(const UiElement& e, const ui::RectPx& r, float canvas, uint32_t& cp, float& px) const {
  cp = icons::codepoint(e.icon);
  if (cp == 0) cp = kUnknownIcon;
  int x0, y0, x1, y1;
  if (!stbtt_GetCodepointBox(&iconFace.info(), int(cp), &x0, &y0, &x1, &y1)) return false;
  const float perEm = stbtt_ScaleForMappingEmToPixels(&iconFace.info(), 1.0f);
  const float gw = float(x1 - x0) * perEm, gh = float(y1 - y0) * perEm;  // glyph box at an em of 1 px
  if (e.iconSize > 0) px = e.iconSize * canvas;
  else {
    // Alone the icon fills its rectangle; on a visible background it leaves a margin round it.
    const float fill = e.color.a > 0.0f ? 0.6f : 0.9f;
    px = std::min(r.size().x * fill / gw, r.size().y * fill / gh);
  }
  return px >= 1.0f;
}

void GlRenderer::Impl::drawIcon(const UiElement& e, const ui::RectPx& r, float canvas, glm::vec4 color) {
  uint32_t cp = 0;
  float px = 0.0f;
  if (!iconSize(e, r, canvas, cp, px)) return;
  if (icons::codepoint(e.icon) == 0) color = glm::vec4(kUnknownMaterial, 1.0f);
  AtlasEntry* a = atlasFor(FaceId::Icons, px);
  if (!a) return;
  wanted.clear();
  if (!a->atlas->find(cp) && std::binary_search(iconCharset.begin(), iconCharset.end(), cp)) wanted.push_back(cp);
  if (!ensureCodepoints(*a)) return;
  const text::Glyph* g = a->atlas->find(cp);
  if (!g) return;
  useAtlas(a->texture);
  const float k = px / a->atlas->pixelSize();
  // Centre the glyph's own box in the rectangle, whatever its baseline.
  const glm::vec2 size{(g->x1 - g->x0) * k, (g->y1 - g->y0) * k};
  const glm::vec2 p0 = glm::round(r.center() - size * 0.5f);
  pushQuad(p0, p0 + size, {g->u0, g->v0}, {g->u1, g->v1}, color, glm::vec4(0.0f), {0, 1, 0, 0});
}

// The last laid-out element that hides everything drawn before it: a plain opaque rectangle over the
// whole screen, with no press in effect (a pressed button shrinks what is on it). uiItems.size()
// when there is none.
size_t GlRenderer::Impl::coveringItem(const Scene& scene, glm::vec4& color) const {
  const float canvas = ui::frameFor(display).scale;
  size_t found = uiItems.size();
  for (size_t i = 0; i < uiItems.size(); ++i) {
    const Object* o = scene.get(uiItems[i].ref);
    if (!o || !o->ui) continue;
    const UiElement& e = *o->ui;
    if (e.pressed && e.hasButton) return found;
    const ui::RectPx& r = uiItems[i].rect;
    if (e.hasImage && e.color.a >= 0.999f && e.radius * canvas < 0.25f && r.min.x <= 0 && r.min.y <= 0 &&
        r.max.x >= float(width) && r.max.y >= float(height)) {
      found = i;
      color = e.color;
    }
  }
  return found;
}

// The characters asked so far of the atlas of `face` at `size`.
std::vector<uint32_t>& GlRenderer::Impl::needed(FaceId face, int size) {
  for (size_t i = 0; i < glyphNeedsUsed; ++i)
    if (glyphNeeds[i].face == face && glyphNeeds[i].size == size) return glyphNeeds[i].codepoints;
  // Entries of earlier passes are taken again, so that a steady frame allocates nothing here.
  if (glyphNeedsUsed == glyphNeeds.size()) glyphNeeds.push_back({});
  GlyphNeed& n = glyphNeeds[glyphNeedsUsed++];
  n.face = face;
  n.size = size;
  n.codepoints.clear();
  return n.codepoints;
}

// Each atlas in glyphNeeds gets all the characters asked of it in one bake.
void GlRenderer::Impl::bakeNeeds() {
  for (size_t i = 0; i < glyphNeedsUsed; ++i) {
    const GlyphNeed& n = glyphNeeds[i];
    const size_t had = atlases.size();
    AtlasEntry* a = atlasFor(n.face, float(n.size), n.codepoints);
    if (!a || atlases.size() != had) continue;  // new, and baked with them already
    const std::vector<uint32_t>& set = charset(n.face);
    wanted.clear();
    for (uint32_t cp : n.codepoints)
      if (!a->atlas->find(cp) && std::binary_search(set.begin(), set.end(), cp)) wanted.push_back(cp);
    ensureCodepoints(*a);
  }
  glyphNeedsUsed = 0;
}

// Every atlas the elements from `from` on will draw with gets their characters before any quad is
// queued: baked text by text, an atlas would be baked again for each new character, each time
// after drawing the quads queued so far. Text that shrinks to fit is measured at its asked size
// first, so its atlases are baked in two rounds. (A pressed button may still bake as it draws.)
void GlRenderer::Impl::bakeUiGlyphs(const Scene& scene, size_t from, UiPart part) {
  const float canvas = ui::frameFor(display).scale;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = from; i < uiItems.size(); ++i) {
      const Object* o = scene.get(uiItems[i].ref);
      if (!o || !o->ui || (part == UiPart::Still && uiLive[i] == kUiLive) ||
          (part == UiPart::Live && uiLive[i] == kUiStill))
        continue;
      const UiElement& e = *o->ui;
      const ui::RectPx& r = uiItems[i].rect;
      if (round == 0 && e.hasImage && !e.icon.empty() && !(assist && palette::colourIndex(e.material) >= 0)) {
        uint32_t cp = 0;
        float px = 0.0f;
        if (iconSize(e, r, canvas, cp, px)) needed(FaceId::Icons, atlasSizeFor(px)).push_back(cp);
      }
      const float want = e.fontSize * canvas;
      if (!e.hasText || want < 1.0f || e.text.empty()) continue;
      const FaceId id = e.bold ? FaceId::Bold : FaceId::Regular;
      int size = atlasSizeFor(want);
      if (round == 1) {
        AtlasEntry* a = atlasFor(id, want);
        if (!a) continue;
        const float px =
            text::fitSize(e.bold ? bold : regular, *a->atlas, e.text, want, r.size().x * 0.96f, r.size().y);
        if (atlasSizeFor(px) == a->size) continue;
        size = atlasSizeFor(px);
      }
      std::vector<uint32_t>& cps = needed(id, size);
      for (size_t k = 0; k < e.text.size();) cps.push_back(text::nextCodepoint(e.text, k));
    }
    bakeNeeds();
  }
}

// Draws the laid-out elements from `from` on (of `part`, with the presses of all of them); while
// measuring, only finds where each one's quads reach (uiReach).
void GlRenderer::Impl::drawUi(const Scene& scene, size_t from, UiPart part) {
  const glm::vec2 screen{float(width), float(height)};
  if (from >= uiItems.size()) return;
  const float canvas = ui::frameFor(display).scale;
  bakeUiGlyphs(scene, from, part);
  if (!uiMeasuring) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the UI shader gives premultiplied colour
    glUseProgram(uiProg);
    glUniform2f(uUiScreen, screen.x, screen.y);
    glUniform1i(uAtlas, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  boundAtlas = 0;
  pressedStack.clear();
  uiReach.resize(uiItems.size());
  uiLiveReach.resize(uiItems.size());
  for (size_t i = from; i < uiItems.size(); ++i) {
    const ui::Item& it = uiItems[i];
    const Object* o = scene.get(it.ref);
    if (!o || !o->ui) continue;
    const UiElement& e = *o->ui;
    while (!pressedStack.empty() && pressedStack.back().depth >= it.depth) pressedStack.pop_back();
    if (e.pressed && e.hasButton) pressedStack.push_back({it.depth, it.rect.center()});
    // The element's look up to its knob, and the knob and what is drawn over it.
    const uint8_t live = part == UiPart::All ? uint8_t(kUiStill) : uiLive[i];
    const bool base = part == UiPart::All || (part == UiPart::Still ? live != kUiLive : live == kUiLive);
    const bool top = part == UiPart::All || (part == UiPart::Still ? live == kUiStill : live != kUiStill);
    if (!base && !top) continue;
    uiQuadsReach = {glm::vec2(1e9f), glm::vec2(-1e9f)};
    ui::RectPx r = it.rect;
    float shade = 1.0f;
    if (!pressedStack.empty()) {
      // A pressed button and everything on it shrinks a little and darkens.
      const glm::vec2 c = pressedStack.front().center;
      r.min = c + (r.min - c) * 0.94f;
      r.max = c + (r.max - c) * 0.94f;
      shade = 0.8f;
    }
    const auto tint = [shade](glm::vec4 c) { return glm::vec4(glm::vec3(c) * shade, c.a); };
    const glm::vec2 half = r.size() * 0.5f;
    if (base && e.hasImage && e.color.a > 0.0f) {
      const float radius = std::clamp(e.radius * canvas, 0.0f, std::min(half.x, half.y));
      const glm::vec2 pad{1.0f};
      glm::vec4 fill = e.color, ring{0.0f};
      float ringWidth = 0.0f;
      const int worn = palette::colourIndex(e.material);
      if (worn >= 0 && !palette::isGatePane(e.material)) {
        // A light button stays clear of a light sky by its dark ring, a dark one of dark ground
        // by its light ring.
        fill = glm::vec4(palette::find(e.material)->color, e.color.a);
        ring = glm::vec4(palette::symbolInk(worn), 0.95f);
        ringWidth = std::max(2.0f, 8.0f * canvas);
      }
      pushQuad(r.min - pad, r.max + pad, {0, 0}, {0, 0}, tint(fill), {-half - pad, half}, {radius, 0, ringWidth, 0},
               tint(ring));
      if (worn >= 0 && assist && !uiMeasuring) {
        flushUi();
        // The symbol lies inside the button's shape; its own square is marked all the same.
        const glm::vec2 sh{std::min(half.x, half.y) * 0.5f + 1.0f};
        if (uiRecording) markUiTiles(r.center() - sh, r.center() + sh, {0.0f, 0.0f, 1e4f, 1e4f}, 0.0f);
        symbolsGl.drawUi(r.center(), std::min(half.x, half.y) * 0.5f, worn,
                         tint(glm::vec4(palette::symbolInk(worn), 1.0f)), screen);
        // The UI pass's own program and vertex array are bound again by its next flush.
        glBindVertexArray(uiVao);
      }
    }
    const float rad = std::min(half.x, half.y);
    const glm::vec2 c = r.center(), pad{1.0f};
    if (base && e.joystick) {
      const glm::vec2 h{rad, rad};
      // A dark veil inside a light ring reads on a bright sky and on the ground alike.
      pushQuad(c - h - pad, c + h + pad, {0, 0}, {0, 0}, {0.05f, 0.08f, 0.15f, 0.22f}, {-h - pad, h},
               {rad, 0, std::max(2.0f, rad * 0.06f), 0}, {1, 1, 1, 0.8f});
    }
    if (!top) {
      if (uiRecording) uiReach[i] = uiQuadsReach;
      continue;
    }
    // What the picture holds of a joystick whose knob is drawn over the copy ends here.
    if (base != top) uiQuadsReach = {glm::vec2(1e9f), glm::vec2(-1e9f)};
    if (e.joystick) {
      glm::vec2 knob = e.knob;
      if (glm::length(knob) > 1.0f) knob = glm::normalize(knob);
      // Knob deflection is y up like the axes; the screen runs y down.
      const glm::vec2 kc = c + glm::vec2(knob.x, -knob.y) * rad * 0.6f;
      const glm::vec2 kh{rad * 0.4f, rad * 0.4f};
      pushQuad(kc - kh - pad, kc + kh + pad, {0, 0}, {0, 0}, {1, 1, 1, 0.95f}, {-kh - pad, kh}, {kh.x, 0, 0, 0});
    }
    const int worn = e.hasImage ? palette::colourIndex(e.material) : -1;
    if (worn >= 0 && assist) {
      // The symbol takes the icon's place.
    } else if (e.hasImage && !e.icon.empty()) {
      drawIcon(e, r, canvas, tint(worn >= 0 ? glm::vec4(palette::symbolInk(worn), 1.0f) : e.iconColor));
    }
    if (e.hasText) drawText(e, r, canvas, tint(e.textColor));
    if (uiRecording && base == top) uiReach[i] = uiQuadsReach;
    if (uiMeasuring) uiLiveReach[i] = uiQuadsReach;
  }
  flushUi();
}

// What the UI pass draws from `from` on, as bytes: every laid-out rectangle and the element fields
// the pass reads, the screen, the scale and the colour-assist choice.
void GlRenderer::Impl::uiSignature(const Scene& scene, size_t from, std::string& sig,
                                   std::vector<size_t>& starts) const {
  sig.clear();
  starts.clear();
  const auto put = [&sig](const auto& v) { sig.append(reinterpret_cast<const char*>(&v), sizeof v); };
  const auto text = [&](const std::string& t) {
    put(t.size());
    sig += t;
  };
  put(width), put(height), put(from), put(assist), put(ui::frameFor(display).scale);
  for (size_t i = from; i < uiItems.size(); ++i) {
    starts.push_back(sig.size());
    const ui::Item& it = uiItems[i];
    const Object* o = scene.get(it.ref);
    if (!o || !o->ui) {
      starts.push_back(sig.size());
      continue;
    }
    const UiElement& e = *o->ui;
    put(it.rect.min), put(it.rect.max), put(it.depth);
    put(e.hasImage), put(e.color), put(e.radius), put(e.iconColor), put(e.iconSize), put(e.hasText), put(e.fontSize);
    put(e.textColor), put(e.align), put(e.bold), put(e.hasButton), put(e.pressed), put(e.joystick);
    text(e.icon), text(e.material), text(e.text);
    starts.push_back(sig.size());
    put(e.knob);
  }
  starts.push_back(sig.size());
}

// The UI from `from` on: copied from its picture when that shows the same, else drawn, into the
// picture first when it is the same as the frame before's (a UI that changes every frame, a menu
// easing in, is drawn directly). Elements that keep changing while the rest holds are left out
// of the picture and drawn over its copy.
void GlRenderer::Impl::drawUiCached(const Scene& scene, size_t from) {
  uiSignature(scene, from, uiSig, uiSigStarts);
  const bool live = markLiveUi(from);
  uiDrawnOver = 0;
  const bool steady = uiPictureSig == uiSigAsked;
  uiSigAsked.swap(uiPictureSig);
  const bool shown = uiCacheValid && uiSigAsked == uiSigCached;
  if (!pictureProg || (!shown && (!steady || !drawUiPicture(scene, from))) || (live && !liveUiClear(scene, from))) {
    drawUi(scene, from);
    ++stats.uiDirect;
    return;
  }
  ++(shown ? stats.uiCopied : stats.uiPictured);
  if (!uiCopyVerts.empty()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(pictureProg);
    glUniform1i(uPictureTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, uiTex);
    drawNdc(uiCopyVerts);
  }
  if (live) {
    drawUi(scene, from, UiPart::Live);
    uiDrawnOver = int(uiLive.size() - size_t(std::count(uiLive.begin(), uiLive.end(), kUiStill)));
    ++stats.uiOver;
  }
}

// Frames within which an element that changed twice counts as changing all the time, and the most
// such elements worth leaving out of the picture.
constexpr long kUiLiveFrames = 30;
constexpr size_t kUiMostLive = 4;

// Compares uiSig part by part with the frame before's, marks in uiLive the elements with a part
// that changed twice within kUiLiveFrames while the rest of the UI held, and writes into
// uiPictureSig what the picture shows without them. False, with uiPictureSig the whole signature,
// when no element is live, too many are, or one of them has children (whose look may follow its
// press).
bool GlRenderer::Impl::markLiveUi(size_t from) {
  ++uiFrames;
  const size_t n = uiItems.size(), parts = uiSigStarts.size() - 1;
  const size_t head = uiSigStarts.front();
  const bool sameShape = uiSigLastStarts.size() == uiSigStarts.size() && uiSigLastStarts.front() == head &&
                         uiSig.compare(0, head, uiSigLast, 0, head) == 0;
  if (!sameShape || uiChanges.size() != parts) uiChanges.assign(parts, {});
  uiLive.assign(n, kUiStill);
  size_t count = 0;
  bool fits = true;
  for (size_t p = 0; p < parts; ++p) {
    const size_t at = uiSigStarts[p], len = uiSigStarts[p + 1] - at;
    UiChanges& c = uiChanges[p];
    if (sameShape) {
      const size_t was = uiSigLastStarts[p], wasLen = uiSigLastStarts[p + 1] - was;
      if (uiSig.compare(at, len, uiSigLast, was, wasLen) != 0) c.before = std::exchange(c.last, uiFrames);
    }
    if (uiFrames - c.before >= kUiLiveFrames) continue;
    const size_t i = from + p / 2;
    if (uiLive[i] == kUiStill) ++count;
    // All of it changing, or its knob alone.
    if (p % 2 == 0) uiLive[i] = kUiLive;
    else if (uiLive[i] == kUiStill) uiLive[i] = kUiLiveKnob;
    if (i + 1 < n && uiItems[i + 1].depth > uiItems[i].depth) fits = false;
  }
  uiSigLast.assign(uiSig);
  uiSigLastStarts = uiSigStarts;
  if (count == 0 || count > kUiMostLive || !fits) {
    std::fill(uiLive.begin(), uiLive.end(), kUiStill);
    uiPictureSig.assign(uiSig);
    return false;
  }
  // A part drawn over the copy gives way to its index: the picture holds its place, not its look.
  uiPictureSig.assign(uiSig, 0, head);
  for (size_t p = 0; p < parts; ++p) {
    const uint8_t live = uiLive[from + p / 2];
    if (live == kUiLive || (live == kUiLiveKnob && p % 2 == 1))
      uiPictureSig.append(reinterpret_cast<const char*>(&p), sizeof p);
    else uiPictureSig.append(uiSig, uiSigStarts[p], uiSigStarts[p + 1] - uiSigStarts[p]);
  }
  return true;
}

// Whether the live elements may be drawn over the picture's copy: what each of them reaches now
// meets nothing the picture drew after it (where those reached when it was drawn).
bool GlRenderer::Impl::liveUiClear(const Scene& scene, size_t from) {
  uiMeasuring = true;
  drawUi(scene, from, UiPart::Live);
  uiMeasuring = false;
  const auto meet = [](const ui::RectPx& a, const ui::RectPx& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  for (size_t i = from; i < uiItems.size(); ++i) {
    if (uiLive[i] == kUiStill) continue;
    for (size_t k = i + 1; k < uiItems.size(); ++k)
      if (uiLive[k] != kUiLive && meet(uiLiveReach[i], uiReach[k])) return false;
  }
  return true;
}

// Draws the UI into its picture, over nothing, and the tiles it touches; false if it cannot.
bool GlRenderer::Impl::drawUiPicture(const Scene& scene, size_t from) {
  GLint drawFb = 0, readFb = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  const bool complete = pictureTarget(uiFbo, uiTex, uiTexW, uiTexH, width, height) != 0;
  if (complete) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    uiTilesW = (width + kUiTile - 1) / kUiTile;
    uiTilesH = (height + kUiTile - 1) / kUiTile;
    uiTiles.assign(size_t(uiTilesW * uiTilesH), 0);
    uiRecording = true;
    drawUi(scene, from, UiPart::Still);
    uiRecording = false;
    uiCopyPieces();
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
  uiCacheValid = complete;
  uiSigCached = uiSigAsked;
  return complete;
}

// The marked tiles as NDC rectangles, few and large: software GL sets up every triangle at a cost
// of hundreds of its 4x4 blocks, and shades the blocks along a rectangle's diagonal twice. A run of
// marked tiles joins the rectangle above it when each overlaps only the other, while the unmarked
// tiles the rectangle takes in stay few and none of them is another rectangle's; a taken tile is
// set to 2.
void GlRenderer::Impl::uiCopyPieces() {
  uiCopyVerts.clear();
  const float w = float(width), h = float(height), t = float(kUiTile);
  const auto emit = [&](const Run& r, int y1) {
    const glm::vec2 a{float(r.x0) * t / w * 2.0f - 1.0f, 1.0f - std::min(float(r.y0) * t, h) / h * 2.0f};
    const glm::vec2 b{std::min(float(r.x1) * t, w) / w * 2.0f - 1.0f, 1.0f - std::min(float(y1) * t, h) / h * 2.0f};
    uiCopyVerts.insert(uiCopyVerts.end(), {a, {b.x, a.y}, b, a, b, {a.x, b.y}});
  };
  // Unmarked tiles a rectangle may take in: measured on round 3-8, 8 gave the fewest invocations
  // and 32 (13 pieces in place of 19) the fewest instructions a frame.
  constexpr int kWaste = 32;
  const auto tile = [this](int x, int y) -> uint8_t& { return uiTiles[size_t(y * uiTilesW + x)]; };
  const auto take = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) tile(x, y) = 2;
  };
  const auto overlap = [](const Run& a, const Run& b) { return a.x0 < b.x1 && b.x0 < a.x1; };
  // Whether the tiles of rows y0 to y1 in columns x0 to x1 are all unmarked and not taken.
  const auto free = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (tile(x, y) != 0) return false;
    return true;
  };
  tilesOpen.clear();
  for (int y = 0; y <= uiTilesH; ++y) {
    tilesCur.clear();
    for (int x = 0; y < uiTilesH && x < uiTilesW; ++x) {
      if (tile(x, y) != 1) continue;
      if (!tilesCur.empty() && tilesCur.back().x1 == x) ++tilesCur.back().x1, ++tilesCur.back().marked;
      else tilesCur.push_back({x, x + 1, y, 1});
    }
    tilesNext.clear();
    for (Run& o : tilesOpen) {
      Run* only = nullptr;
      int count = 0;
      for (Run& c : tilesCur)
        if (overlap(o, c)) only = &c, ++count;
      bool join = count == 1 && only->y0 == y;  // a run another rectangle took has y0 of -1
      for (const Run& other : tilesOpen)
        if (join && &other != &o && overlap(other, *only)) join = false;
      if (join) {
        const Run& c = *only;
        const int x0 = std::min(o.x0, c.x0), x1 = std::max(o.x1, c.x1);
        join = (x1 - x0) * (y + 1 - o.y0) - o.marked - c.marked <= kWaste && free(x0, o.x0, o.y0, y) &&
               free(o.x1, x1, o.y0, y);
        if (join) {
          take(x0, x1, o.y0, y + 1);
          tilesNext.push_back({x0, x1, o.y0, o.marked + c.marked});
          only->y0 = -1;
          continue;
        }
      }
      emit(o, y);
    }
    for (const Run& c : tilesCur)
      if (c.y0 == y) {
        take(c.x0, c.x1, y, y + 1);
        tilesNext.push_back(c);
      }
    tilesOpen.swap(tilesNext);
  }
}

// ---- the public face ---------------------------------------------------------------------------

GlRenderer::GlRenderer(std::filesystem::path assetRoot) : impl_(std::make_unique<Impl>()) {
  impl_->assetRoot = std::move(assetRoot);
}

GlRenderer::~GlRenderer() {
  std::string ignored;
  impl_->waitForFonts(ignored);
}

void GlRenderer::prepare(bool gles) {
  Impl& m = *impl_;
  if (m.fontsLoaded || m.fontsLoading.valid()) return;
  // Where the window's context will load the UI program's binary, compiling it ahead would only
  // cost the processor.
  const glsl::ProgramSource& ui = glsl::kProgramSources[glsl::kUiProgram];
  const bool compile = !glsl::hasCachedBinary(m.programCache, ui.name);
  m.driver.start(gles, compile ? ui.vertex : nullptr, compile ? ui.fragment : nullptr);
  // The thread touches the fonts and the frame buffers alone until init waits for it.
  m.fontsLoading = std::async(std::launch::async, [&m] { m.loadFonts(m.fontsError); });
}

bool GlRenderer::Impl::waitForFonts(std::string& error) {
  if (!fontsLoading.valid()) return true;
  fontsLoading.get();
  if (fontsLoaded) return true;
  error = fontsError;
  return false;
}

bool GlRenderer::init(std::string& error) {
  Impl& m = *impl_;
  if (m.ready) return true;
  if (!m.waitForFonts(error) || !m.loadFonts(error) || !m.buildGl(error)) {
    m.deleteGl();
    error = "the renderer cannot start: " + error;
    return false;
  }
  return true;
}

void GlRenderer::contextLost() { impl_->forgetGl(); }

bool GlRenderer::restoreContext(std::string& error) {
  Impl& m = *impl_;
  if (m.ready) return true;
  if (!m.loadFonts(error) || !m.buildGl(error) || !m.buildPrograms(true, error)) {
    m.deleteGl();
    error = "the renderer cannot rebuild after the GL context was lost: " + error;
    return false;
  }
  return true;
}

bool GlRenderer::finishStart(std::string& error) {
  Impl& m = *impl_;
  m.driver.release();
  if (!m.ready) return true;
  if (!m.programs3d && !m.buildPrograms(true, m.lateError)) {
    error = "the renderer cannot start: " + m.lateError;
    return false;
  }
  return true;
}

void GlRenderer::releaseCaches() {
  Impl& m = *impl_;
  // Glyph atlases are baked again when text next needs them.
  for (AtlasEntry& a : m.atlases)
    if (m.ready) glDeleteTextures(1, &a.texture);
  m.atlases.clear();
  m.boundAtlas = 0;
}

bool GlRenderer::contextIsGles() const { return impl_->gles; }

void GlRenderer::setProgramCache(std::filesystem::path folder) { impl_->programCache = std::move(folder); }

int GlRenderer::programsFromCache() const { return impl_->programsFromCache; }

const std::string& GlRenderer::glRendererName() const { return impl_->glRenderer; }

void GlRenderer::setWholeSky(bool whole) { impl_->wholeSky = whole; }
void GlRenderer::setCullHidden(bool cull) { impl_->cullHidden = cull; }
int GlRenderer::hiddenDropped() const { return impl_->dropped; }
int GlRenderer::uiDrawnOver() const { return impl_->uiDrawnOver; }
bool GlRenderer::skyCopied() const { return impl_->skyCopied; }
long GlRenderer::skyPicturesDrawn() const { return impl_->stats.skyPictures; }

void GlRenderer::setViewport(int width, int height) {
  impl_->width = std::max(1, width);
  impl_->height = std::max(1, height);
}

void GlRenderer::render(const RenderFrame& frame, const Scene& scene) {
  Impl& m = *impl_;
  if (!m.ready) return;
  if (&scene != m.lastScene) {
    // Per-object state belongs to the scene it was made in; handles of a new scene start afresh.
    m.states.clear();
    m.lastScene = &scene;
  }
  ++m.frameNo;
  if (m.stats.on) {
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, m.stats.queries[0]);
    glBeginQuery(GL_PRIMITIVES_SUBMITTED_ARB, m.stats.queries[1]);
  }
  m.display = frame.display;
  m.assist = frame.preferences.colourAssist;
  m.display.size = {float(m.width), float(m.height)};
  const ui::RectPx column = ui::frameFor(m.display).column;
  m.columnX = int(column.min.x);
  m.columnW = std::max(1, int(column.max.x - column.min.x));
  const bool bare = m.columnW < m.width;  // a landscape window: bars beside the portrait column
  glViewport(0, 0, m.width, m.height);
  glDepthMask(GL_TRUE);
  const glm::vec3& horizon = scene.look.horizon;
  glClearColor(bare ? 0.0f : horizon.r, bare ? 0.0f : horizon.g, bare ? 0.0f : horizon.b, 1.0f);
  glClearStencil(0);
  ui::layout(scene, m.display, m.uiItems);
  glm::vec4 cover{0.0f};
  const size_t covering = m.coveringItem(scene, cover);
  if (covering < m.uiItems.size()) {
    // An opaque panel filling the window (the menu's backdrop) hides the 3D pass and the elements
    // under it: a clear in its colour stands for all of them, at no shading cost.
    glClearColor(cover.r, cover.g, cover.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m.drawUiCached(scene, covering + 1);
  } else {
    // Every pixel of the column is drawn anyway (the sky fills what nothing else covers), so a
    // software rasteriser skips the colour clear unless there are bars beside it. Depth and
    // stencil are cleared together: a depth-only clear of a packed depth-stencil buffer is a slow
    // read-modify-write there.
    glClear((m.softwareGl && !bare ? 0 : GL_COLOR_BUFFER_BIT) | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(m.columnX, 0, m.columnW, m.height);
    // A frame with a 3D view before finishStart builds what it needs itself.
    if (m.programs3d || (m.lateError.empty() && m.buildPrograms(true, m.lateError))) m.draw3d(frame, scene);
    glViewport(0, 0, m.width, m.height);
    m.drawUiCached(scene, 0);
  }
  glBindVertexArray(0);
  if (m.stats.on) {
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    glEndQuery(GL_PRIMITIVES_SUBMITTED_ARB);
    GLuint64 fragments = 0, primitives = 0;
    glGetQueryObjectui64v(m.stats.queries[0], GL_QUERY_RESULT, &fragments);
    glGetQueryObjectui64v(m.stats.queries[1], GL_QUERY_RESULT, &primitives);
    m.stats.fragments += double(fragments);
    m.stats.primitives += double(primitives);
    m.stats.pixels += double(m.width) * m.height;
    ++m.stats.frames;
  }
  // Forget objects that were not drawn lately (removed, or hidden long enough to start afresh).
  if (m.frameNo % 120 == 0)
    for (auto it = m.states.begin(); it != m.states.end();)
      it = (it->second.lastSeen + 2 < m.frameNo) ? m.states.erase(it) : std::next(it);
}

std::vector<uint8_t> GlRenderer::readPixels(int& width, int& height) const {
  width = impl_->width;
  height = impl_->height;
  std::vector<uint8_t> px(size_t(width) * height * 4);
  if (!impl_->ready) return px;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL rows run bottom-up; callers want them top-down.
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = px.data() + y * row;
    uint8_t* b = px.data() + (height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return px;
}

bool GlRenderer::writePng(const std::filesystem::path& file, std::string& error) const {
  int w = 0, h = 0;
  std::vector<uint8_t> px = readPixels(w, h);
  // The frame is opaque; a window without an alpha channel may still read back odd alpha values.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (!stbi_write_png(file.string().c_str(), w, h, 4, px.data(), w * 4)) {
    error = "cannot write the screenshot '" + file.string() + "'";
    return false;
  }
  return true;
}
