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

// The decal pass: the lit pass's meshes and instance layout, the symbol laid on each face in cells
// of about a block's size (a long wall carries a row of them). Object-space projection along the
// face's main axis (a cube map on round meshes), so a symbol sits flat on a block's face.
constexpr char kDecalVertexBody[] = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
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
  vec3 n = abs(vNormal);
  vec2 uv;
  vec2 ext;
  if (n.x >= n.y && n.x >= n.z) {
    uv = vObj.zy / max(2.0 * abs(vObj.x), 1e-4);
    ext = vScale.zy;
  } else if (n.y >= n.z) {
    uv = vObj.xz / max(2.0 * abs(vObj.y), 1e-4);
    ext = vScale.xz;
  } else {
    uv = vObj.xy / max(2.0 * abs(vObj.z), 1e-4);
    ext = vScale.xy;
  }
  vec2 onFace = (clamp(uv, -0.5, 0.5) + 0.5) * ext;
  vec2 cells = max(vec2(1.0), floor(ext / 0.95 + 0.5));
  vec2 cell = ext / cells;
  float side = min(cell.x, cell.y);
  vec2 p = (fract(onFace / cell) - 0.5) * cell / (0.5 * 0.78 * side);
  float d = symbolDistance(vSymbol, p);
  float aa = max(fwidth(d), 1e-4);
  float cover = 1.0 - smoothstep(-aa, aa, d);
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

const std::string& source(int which) {
  static const std::array<std::string, 4> sources = {
      std::string(kDecalVertexBody),
      std::string(kSymbolSdf) + kDecalFragmentBody,
      std::string(kUiVertexBody),
      std::string(kSymbolSdf) + kUiFragmentBody,
  };
  return sources[size_t(which)];
}

}  // namespace

std::array<GlSymbols::Source, GlSymbols::kPrograms> GlSymbols::sources() {
  return {
      {{"symbol decals", source(0).c_str(), source(1).c_str()}, {"ui symbols", source(2).c_str(), source(3).c_str()}}};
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
  uViewProj_ = glGetUniformLocation(decalProg_, "uViewProj");
  uCamPos_ = glGetUniformLocation(decalProg_, "uCamPos");
  uLightDir_ = glGetUniformLocation(decalProg_, "uLightDir");
  uFog_ = glGetUniformLocation(decalProg_, "uFog");
  uScreen_ = glGetUniformLocation(uiProg_, "uScreen");
  uRect_ = glGetUniformLocation(uiProg_, "uRect");
  uInk_ = glGetUniformLocation(uiProg_, "uInk");
  uSymbol_ = glGetUniformLocation(uiProg_, "uSymbol");
  glGenVertexArrays(1, &uiVao_);
  return true;
}

void GlSymbols::destroy() {
  if (decalProg_) glDeleteProgram(decalProg_);
  if (uiProg_) glDeleteProgram(uiProg_);
  if (uiVao_) glDeleteVertexArrays(1, &uiVao_);
  forget();
}

void GlSymbols::forget() { decalProg_ = uiProg_ = uiVao_ = 0; }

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
