#include "backends/gl/gl_symbols.hpp"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "backends/gl/gl_shaders.hpp"
#include "platform/render/palette.hpp"

namespace symbols {

Decal decal(const glm::mat4& model, int colour) {
  return {model, glm::vec4(palette::symbolInk(colour), 1.0f), glm::vec4(float(colour), 0.0f, 0.0f, 0.0f)};
}

std::array<FramePart, 4> gateFrame(glm::vec3 scale) {
  const glm::vec3 s = glm::max(scale, glm::vec3(1e-3f));
  // Bar sizes in world units, then as fractions of the gate's unit box.
  const float post = std::clamp(0.12f * s.x, 0.25f, 0.5f) / s.x;
  const float beam = std::clamp(0.25f * s.y, 0.3f, 0.75f) / s.y;
  const float sill = std::min(0.05f, 0.2f * s.y) / s.y;
  const float depth = std::max(1.0f, 0.3f / s.z);  // at least 0.3 deep, so the bars read as solid
  const float postH = 1.0f - beam;
  const auto box = [](glm::vec3 centre, glm::vec3 size) {
    return glm::scale(glm::translate(glm::mat4(1.0f), centre), size);
  };
  return {{
      {box({-0.5f + post * 0.5f, -0.5f + postH * 0.5f, 0}, {post, postH, depth}), true},
      {box({0.5f - post * 0.5f, -0.5f + postH * 0.5f, 0}, {post, postH, depth}), true},
      {box({0, 0.5f - beam * 0.5f, 0}, {1.0f, beam, depth}), true},
      {box({0, -0.5f + sill * 0.5f, 0}, {1.0f - 2.0f * post, sill, std::max(depth, 1.2f)}), false},
  }};
}

namespace {

// The nine symbols as signed distances (negative inside) in a square of -1..1, y up. Bold, filled
// shapes whose outlines differ, so they read at a glance and stay apart in greyscale.
constexpr char kSymbolSdf[] = R"(
float sdBox(vec2 p, vec2 h) {
  vec2 d = abs(p) - h;
  return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}
float sdPlus(vec2 p, float arm, float half_) {
  return min(sdBox(p, vec2(arm, half_)), sdBox(p, vec2(half_, arm)));
}
float sdTriangle(vec2 p, float r) {
  const float k = 1.7320508;
  p.x = abs(p.x) - r;
  p.y = p.y + r / k;
  if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  p.x -= clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}
float symbolDistance(int id, vec2 p) {
  if (id == 0) return length(p) - 0.6;                                    // yellow: disc
  if (id == 1) return sdTriangle(p + vec2(0.0, 0.18), 0.98);              // orange: triangle
  if (id == 2) return sdPlus(p, 0.9, 0.3);                                // red: plus
  if (id == 3) {                                                          // blue: three upright bars
    float x = p.x - 0.62 * clamp(floor(p.x / 0.62 + 0.5), -1.0, 1.0);
    return sdBox(vec2(x, p.y), vec2(0.17, 0.86));
  }
  if (id == 4) {                                                          // pink: heart
    // A square on its corner with a half disc on each upper side: the discs meet the lower sides
    // at a tangent, so the outline has no corners but the point and the notch.
    vec2 q = vec2(abs(p.x), p.y + 0.08);
    float lobes = length(q - vec2(0.375, 0.375)) - 0.53;
    float point = (q.x + abs(q.y) - 0.75) * 0.70710678;
    return min(lobes, point);
  }
  if (id == 5) {                                                          // green: three bars
    float y = p.y - 0.62 * clamp(floor(p.y / 0.62 + 0.5), -1.0, 1.0);
    return sdBox(vec2(p.x, y), vec2(0.86, 0.17));
  }
  if (id == 6) return abs(length(p) - 0.64) - 0.2;                       // purple: ring
  if (id == 7) {                                                          // black: diagonal cross
    vec2 q = vec2(p.x + p.y, p.y - p.x) * 0.70710678;
    return sdPlus(q, 1.0, 0.26);
  }
  vec2 q = vec2(p.x, -p.y);                                               // white: two squares,
  if (q.x + q.y < 0.0) q = -q;                                            //   upper left and
  return sdBox(q - vec2(0.45), vec2(0.4));                                //   lower right
}
)";

// The symbols' distances baked once into one layer each of a texture, so that a decal's pixel reads
// its symbol in one lookup, whichever it is, and the decal shader carries no shape code. A layer spans kReach symbol
// units either side of the centre, a little more than the shapes reach, so its edge texels are outside every shape and
// clamping past them reads as "outside". Distances are kept to +-kBand of the edge; only the edge's neighbourhood is
// sampled for its smoothing.
constexpr int kAtlasSize = 128;
constexpr char kAtlasConstants[] = R"(
const float kReach = 1.1;
const float kBand = 0.4;
)";

constexpr char kAtlasLookup[] = R"(
uniform mediump sampler2DArray uAtlas;
float symbolAt(int id, vec2 p) {
  // No mipmaps, so no level of detail to find (software GL would work one out at every pixel).
  float v = textureLod(uAtlas, vec3(p * (0.5 / kReach) + 0.5, float(id)), 0.0).r;
  return (0.5 - v) * (2.0 * kBand);
}
)";

// Where a pixel is in its face's symbol cells, from its place on its object (the unit box) and the
// object's size: the symbol laid on each face in cells of about a block's size (a long wall
// carries a row of them). Object-space projection along the face's main axis (a cube map on round
// meshes), so a symbol sits flat on a block's face. `inCells` counts cells across the face,
// `toSymbol` scales a cell's -0.5..0.5 to the symbol's square.
constexpr char kSymbolPlace[] = R"(
void symbolPlace(vec3 obj, vec3 normal, vec3 scale, out vec2 inCells, out vec2 toSymbol) {
  vec3 n = abs(normal);
  vec2 uv;
  vec2 ext;
  if (n.x >= n.y && n.x >= n.z) {
    uv = obj.zy / max(2.0 * abs(obj.x), 1e-4);
    ext = scale.zy;
  } else if (n.y >= n.z) {
    uv = obj.xz / max(2.0 * abs(obj.y), 1e-4);
    ext = scale.xz;
  } else {
    uv = obj.xy / max(2.0 * abs(obj.z), 1e-4);
    ext = scale.xy;
  }
  vec2 cells = max(vec2(1.0), floor(ext / 0.95 + 0.5));
  vec2 cell = ext / cells;
  inCells = (clamp(uv, -0.5, 0.5) + 0.5) * cells;
  toSymbol = cell / (0.5 * 0.78 * min(cell.x, cell.y));
}
)";

// How much of a pixel the symbol covers, smoothed over about a pixel.
constexpr char kSymbolCover[] = R"(
float symbolCoverAt(int id, vec2 inCells, vec2 toSymbol) {
  float d = symbolAt(id, (fract(inCells) - 0.5) * toSymbol);
  float aa = max(fwidth(d), 1e-4);
  return 1.0 - smoothstep(-aa, aa, d);
}
float symbolCover(int id, vec3 obj, vec3 normal, vec3 scale) {
  vec2 inCells, toSymbol;
  symbolPlace(obj, normal, scale, inCells, toSymbol);
  return symbolCoverAt(id, inCells, toSymbol);
}
)";

// The symbol boxes' programs are built once a symbol (SYMBOL), so a pixel works out its own
// symbol's distance and nothing else: software GL runs every branch of a shader at every pixel,
// and reading the atlas costs it more than the shape's few sums. The distance is kept to the
// atlas's band, so the edges smooth as the decals' do.
constexpr char kBoxCover[] = R"(
float symbolCoverAt(vec2 inCells, vec2 toSymbol) {
  float d = clamp(symbolDistance(SYMBOL, (fract(inCells) - 0.5) * toSymbol), -kBand, kBand);
  float aa = max(fwidth(d), 1e-4);
  return 1.0 - smoothstep(-aa, aa, d);
}
)";

// The bake: one full-layer triangle per symbol, the distance at each texel's centre.
constexpr char kBakeVertexBody[] = R"(
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) * 4), float((gl_VertexID >> 1) * 4)) - 1.0;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

constexpr char kBakeFragmentBody[] = R"(
uniform int uSymbol;
uniform float uSize;
out vec4 oColor;
void main() {
  vec2 p = (gl_FragCoord.xy / uSize * 2.0 - 1.0) * kReach;
  float d = symbolDistance(uSymbol, p);
  oColor = vec4(clamp(0.5 - d / (2.0 * kBand), 0.0, 1.0), 0.0, 0.0, 1.0);
}
)";

// The decal pass, for what the lit pass does not mark itself (round meshes, a spinning box): the
// lit pass's meshes and instance layout (its inputs go in front), the symbol's pixels blended over
// what it drew.
constexpr char kDecalVertexBody[] = R"(
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
out vec3 vObj;
out vec3 vNormal;
out float vDist;
flat out vec3 vScale;
flat out vec4 vInk;
flat out int vSymbol;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  mat3 a = mat3(m);
  vec3 N = normalize(mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1])) * aNormal);
  vObj = aPos;
  vNormal = aNormal;
  vDist = length(uCamPos - w.xyz);
  vScale = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
  // Lit a little, so the symbol sits on the face rather than floating over it; the ink stays
  // far from its colour's lightness on every side.
  vInk = vec4(iColor.rgb * (0.8 + 0.2 * max(dot(N, uLightDir), 0.0)), iColor.a);
  vSymbol = int(iParams.x + 0.5);
  gl_Position = uViewProj * w;
}
)";

constexpr char kDecalFragmentBody[] = R"(
in vec3 vObj;
in vec3 vNormal;
in float vDist;
flat in vec3 vScale;
flat in vec4 vInk;
flat in int vSymbol;
uniform vec2 uFog;
out vec4 oColor;
void main() {
  float cover = symbolCover(vSymbol, vObj, vNormal, vScale);
  // Fades as the lit pass's fog closes in, so far symbols do not stand out of the haze.
  float f = clamp((vDist - uFog.x) * uFog.y, 0.0, 1.0);
  float alpha = cover * (1.0 - f * f) * vInk.a;
  if (alpha < 0.004) discard;
  oColor = vec4(vInk.rgb, alpha);
}
)";

// A symbol on the UI: one quad in screen pixels, from the vertex index (no buffers).
constexpr char kUiVertexBody[] = R"(
uniform vec2 uScreen;
uniform vec3 uRect;  // centre x, y and half size, in pixels, y down
out vec2 vLocal;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  vec2 px = uRect.xy + corner * (uRect.z + 1.0);
  vLocal = vec2(corner.x, -corner.y) * (uRect.z + 1.0) / uRect.z;
  gl_Position = vec4(px.x / uScreen.x * 2.0 - 1.0, 1.0 - px.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

constexpr char kUiFragmentBody[] = R"(
in vec2 vLocal;
uniform vec4 uInk;
uniform int uSymbol;
out vec4 oColor;
void main() {
  float d = symbolDistance(uSymbol, vLocal);
  float aa = max(fwidth(d), 1e-4);
  float a = (1.0 - smoothstep(-aa, aa, d)) * uInk.a;
  if (a < 0.004) discard;
  oColor = vec4(uInk.rgb, a);
}
)";

// The sources of the decals', the UI's and the bake's programs (vertex, fragment), then the symbol
// boxes' vertex source, their fragment sources and their names, one a symbol.
constexpr int kBoxVertex = 6, kBoxFragment = 7, kBoxName = kBoxFragment + GlSymbols::kSymbols;
constexpr int kBallVertex = kBoxName + GlSymbols::kSymbols, kBallFragment = kBallVertex + 1;
const std::string& source(int which) {
  static const std::array<std::string, kBallFragment + 1> sources = [] {
    std::array<std::string, kBallFragment + 1> all;
    const std::string cover = std::string(kAtlasConstants) + kAtlasLookup + kSymbolPlace + kSymbolCover;
    all[0] = std::string(glsl::kLitInputs) + kDecalVertexBody;
    all[1] = cover + kDecalFragmentBody;
    all[2] = kUiVertexBody;
    all[3] = std::string(kSymbolSdf) + kUiFragmentBody;
    all[4] = kBakeVertexBody;
    all[5] = std::string(kSymbolSdf) + kAtlasConstants + kBakeFragmentBody;
    all[kBoxVertex] = std::string("#define SYMBOLS\n") + glsl::kFlatVertex + kSymbolPlace;
    for (int s = 0; s < GlSymbols::kSymbols; ++s) {
      const std::string n = std::to_string(s);
      all[size_t(kBoxFragment + s)] = "#define SYMBOLS\n#define SYMBOL " + n + "\n" + glsl::kFlatFragment +
                                      kAtlasConstants + kSymbolSdf + kBoxCover;
      all[size_t(kBoxName + s)] = "symbol boxes " + n;
    }
    all[kBallVertex] = std::string("#define SYMBOLS\n") + glsl::kMeshVertex;
    all[kBallFragment] = std::string("#define SYMBOLS\n") + glsl::kMeshFragment + cover;
    return all;
  }();
  return sources[size_t(which)];
}

}  // namespace

std::array<GlSymbols::Source, GlSymbols::kPrograms> GlSymbols::sources() {
  std::array<Source, kPrograms> out{{{"symbol decals", source(0).c_str(), source(1).c_str()},
                                     {"ui symbols", source(2).c_str(), source(3).c_str()},
                                     {"symbol atlas", source(4).c_str(), source(5).c_str()}}};
  for (int s = 0; s < kSymbols; ++s)
    out[size_t(kBoxSources + s)] = {source(kBoxName + s).c_str(), source(kBoxVertex).c_str(),
                                    source(kBoxFragment + s).c_str()};
  out[kBallSource] = {"symbol balls", source(kBallVertex).c_str(), source(kBallFragment).c_str()};
  return out;
}

bool GlSymbols::build(const std::filesystem::path& programCache, std::string& error, int& fromCache) {
  bool cached = false;
  const auto src = sources();
  decalProg_ = glsl::cachedProgram(programCache, src[0].name, src[0].vertex, src[0].fragment, error, cached);
  if (!decalProg_) return false;
  fromCache += cached;
  uiProg_ = glsl::cachedProgram(programCache, src[1].name, src[1].vertex, src[1].fragment, error, cached);
  if (!uiProg_) {
    destroy();
    return false;
  }
  fromCache += cached;
  for (int i = 0; i < kSymbols; ++i) {
    const Source& b = src[size_t(kBoxSources + i)];
    boxProgs_[size_t(i)] = glsl::cachedProgram(programCache, b.name, b.vertex, b.fragment, error, cached);
    if (!boxProgs_[size_t(i)]) {
      destroy();
      return false;
    }
    fromCache += cached;
  }
  ballProg_ = glsl::cachedProgram(programCache, src[kBallSource].name, src[kBallSource].vertex,
                                  src[kBallSource].fragment, error, cached);
  if (!ballProg_) {
    destroy();
    return false;
  }
  fromCache += cached;
  GLuint bakeProg = glsl::cachedProgram(programCache, src[2].name, src[2].vertex, src[2].fragment, error, cached);
  if (!bakeProg) {
    destroy();
    return false;
  }
  fromCache += cached;
  glGenVertexArrays(1, &uiVao_);
  const bool baked = bakeAtlas(bakeProg, error);
  glDeleteProgram(bakeProg);
  if (!baked) {
    destroy();
    return false;
  }
  uViewProj_ = glGetUniformLocation(decalProg_, "uViewProj");
  uCamPos_ = glGetUniformLocation(decalProg_, "uCamPos");
  uLightDir_ = glGetUniformLocation(decalProg_, "uLightDir");
  uFog_ = glGetUniformLocation(decalProg_, "uFog");
  uScreen_ = glGetUniformLocation(uiProg_, "uScreen");
  uRect_ = glGetUniformLocation(uiProg_, "uRect");
  uInk_ = glGetUniformLocation(uiProg_, "uInk");
  uSymbol_ = glGetUniformLocation(uiProg_, "uSymbol");
  glUseProgram(decalProg_);
  glUniform1i(glGetUniformLocation(decalProg_, "uAtlas"), kAtlasUnit);
  std::array<glm::vec3, kSymbols> inks;
  for (int c = 0; c < kSymbols; ++c) inks[size_t(c)] = palette::symbolInk(c);
  for (GLuint prog : boxProgs_) {
    glUseProgram(prog);
    glUniform3fv(glGetUniformLocation(prog, "uInks"), kSymbols, glm::value_ptr(inks[0]));
  }
  glUseProgram(ballProg_);
  glUniform3fv(glGetUniformLocation(ballProg_, "uInks"), kSymbols, glm::value_ptr(inks[0]));
  glUniform1i(glGetUniformLocation(ballProg_, "uAtlas"), kAtlasUnit);
  return true;
}

bool GlSymbols::bakeAtlas(GLuint bakeProg, std::string& error) {
  GLint drawFb = 0, readFb = 0, viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLenum offDuringBake[] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST};
  std::array<GLboolean, std::size(offDuringBake)> wasOn{};
  for (size_t i = 0; i < wasOn.size(); ++i) {
    wasOn[i] = glIsEnabled(offDuringBake[i]);
    glDisable(offDuringBake[i]);
  }

  glActiveTexture(GL_TEXTURE0 + kAtlasUnit);
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D_ARRAY, atlas_);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8, kAtlasSize, kAtlasSize, kSymbols, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);

  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, kAtlasSize, kAtlasSize);
  glUseProgram(bakeProg);
  glUniform1f(glGetUniformLocation(bakeProg, "uSize"), float(kAtlasSize));
  const GLint uSymbol = glGetUniformLocation(bakeProg, "uSymbol");
  glBindVertexArray(uiVao_);
  bool complete = true;
  for (int s = 0; s < kSymbols && complete; ++s) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, atlas_, 0, s);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) break;
    glUniform1i(uSymbol, s);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDeleteFramebuffers(1, &fbo);

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFb));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  for (size_t i = 0; i < wasOn.size(); ++i)
    if (wasOn[i]) glEnable(offDuringBake[i]);
  if (!complete) error = "the symbol atlas cannot be drawn into (R8 array layer)";
  return complete;
}

void GlSymbols::destroy() {
  if (decalProg_) glDeleteProgram(decalProg_);
  if (uiProg_) glDeleteProgram(uiProg_);
  if (ballProg_) glDeleteProgram(ballProg_);
  for (GLuint prog : boxProgs_)
    if (prog) glDeleteProgram(prog);
  if (uiVao_) glDeleteVertexArrays(1, &uiVao_);
  if (atlas_) glDeleteTextures(1, &atlas_);
  forget();
}

void GlSymbols::forget() {
  decalProg_ = uiProg_ = ballProg_ = uiVao_ = atlas_ = 0;
  boxProgs_.fill(0);
}

void GlSymbols::bindAtlas() const {
  glActiveTexture(GL_TEXTURE0 + kAtlasUnit);
  glBindTexture(GL_TEXTURE_2D_ARRAY, atlas_);
  glActiveTexture(GL_TEXTURE0);
}

void GlSymbols::beginDecals(const glm::mat4& viewProj, glm::vec3 camPos, glm::vec3 lightDir, glm::vec2 fog) const {
  glUseProgram(decalProg_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(uCamPos_, 1, glm::value_ptr(camPos));
  glUniform3fv(uLightDir_, 1, glm::value_ptr(lightDir));
  glUniform2f(uFog_, fog.x, fog.y);
}

void GlSymbols::drawUi(glm::vec2 center, float halfSize, int colour, glm::vec4 ink, glm::vec2 screen) {
  if (!uiProg_ || colour < 0 || colour >= 9 || halfSize < 1.0f) return;
  glUseProgram(uiProg_);
  glUniform2f(uScreen_, screen.x, screen.y);
  glUniform3f(uRect_, center.x, center.y, halfSize);
  glUniform4fv(uInk_, 1, glm::value_ptr(ink));
  glUniform1i(uSymbol_, colour);
  glBindVertexArray(uiVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace symbols
