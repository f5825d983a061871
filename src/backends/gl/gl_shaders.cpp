#include "backends/gl/gl_shaders.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace glsl {

namespace {

// Joins source pieces into one string while the game is built, so start-up does no string work.
template <size_t... N>
constexpr auto join(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  size_t at = 0;
  for (const char* p : {static_cast<const char*>(parts)...})
    while (*p) out[at++] = *p++;
  return out;
}

// What the lit programs share, put in front of their own sources: the per-instance inputs (vertex
// side only) and the lighting terms, so that flat and round primitives stay the same colour.
constexpr char kLitInputsText[] = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
)";

constexpr char kLitShading[] = R"(
// Cofactor matrix: transforms normals correctly under non-uniform scale without an inverse.
mat3 normalMatrix(mat4 m) {
  mat3 a = mat3(m);
  return mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
}
// The scene's light: sun colour, and ambient from above and from below.
uniform vec3 uSun;
uniform vec3 uAmbientUp;
uniform vec3 uAmbientDown;
vec3 ambientDiffuse(vec3 base, vec3 N, vec3 lightDir) {
  float diff = max(dot(N, lightDir), 0.0);
  vec3 amb = mix(uAmbientDown, uAmbientUp, N.y * 0.5 + 0.5);
  return base * (amb + diff * uSun);
}
vec3 emissive(vec3 lit, vec3 base, float amount) { return mix(lit, base * 1.1 + 0.06, amount); }
vec3 rimTint(vec3 base) { return mix(base, vec3(1.0), 0.5); }
vec3 fogged(vec3 col, float dist, vec3 fogColor, vec2 fog) {
  float f = clamp((dist - fog.x) * fog.y, 0.0, 1.0);
  return mix(col, fogColor, f * f);
}
)";

}  // namespace

// Lit primitives, one instance per object: its model matrix, colour and shading parameters
// (x emissive, y rolling pattern, z edge band width of boxes, w gloss). Software GL is bound by fill rate, so
// primitives with flat faces (boxes, planes) light once per face: diffuse and ambient are constant
// over a flat face, and their faint highlight (low gloss, high exponent) never shows, so it is left
// out. What changes across a face, the distance for the fog and the rim's viewing angle, is found
// per fragment from quantities that interpolate exactly.
constexpr auto kFlatVertexText = join(kLitInputsText, kLitShading, R"(
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
// Packed four to a slot: software GL sets up and interpolates every output of every triangle by
// the slot, flat or smooth, so fewer slots cost less at each triangle and at each pixel.
// vView: the way to the camera, and the facing term dot(N, toCam).
out vec4 vView;
// vFace.xy: the place on the face in world units from the box's centre, along the face's own two
// axes (zw: the symbol cells, when drawn).
out vec4 vFace;
flat out vec4 vLit;
// rgb: the rim's colour; a: one over the edge band's width (0: no band).
flat out vec4 vRim;
// xy: the face's half size; zw: the symbol's scale (when drawn).
flat out vec4 vHalf;
#ifdef SYMBOLS
// Boxes that carry a colour-assist symbol draw it here rather than in a second pass.
uniform vec3 uInks[9];
// The ink (the symbol is the program's own).
flat out vec3 vInk;
void symbolPlace(vec3 obj, vec3 normal, vec3 scale, out vec2 inCells, out vec2 toSymbol);
#endif
// The same surface drawn by different programs or contexts must land on the same depth, or the
// lines where surfaces meet (a block on the ground, a hill in the valley) shift from build to build.
invariant gl_Position;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vec3 N = normalize(normalMatrix(m) * aNormal);
  vec3 toCam = uCamPos - w.xyz;
  vec3 base = iColor.rgb;
  // The box in world units about its centre, for the lit band along its edges: on a face the
  // edge is the nearer of its two axes' limits, so only those two are passed on.
  vec3 size = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
  vec3 local = aPos * size;
  vec3 n = abs(aNormal);
  bool across = n.x >= n.y && n.x >= n.z, upright = !across && n.y >= n.z;
  vFace.xy = across ? local.zy : upright ? local.xz : local.xy;
  vHalf.xy = 0.5 * (across ? size.zy : upright ? size.xz : size.xy);
  // The emissive mix is linear, so it can be applied before the rim is added per fragment.
  vLit = vec4(emissive(ambientDiffuse(base, N, uLightDir), base, iParams.x), iColor.a);
  vRim = vec4((1.0 - iParams.x) * 0.2 * rimTint(base), iParams.z > 1e-4 ? 1.0 / iParams.z : 0.0);
  // The facing term is linear in the position over a flat face, so interpolation keeps it exact.
  vView = vec4(toCam, dot(N, toCam));
  vFace.zw = vec2(0.0);
  vHalf.zw = vec2(0.0);
#ifdef SYMBOLS
  // Linear across a box's flat face, so found here rather than at every pixel.
  symbolPlace(aPos, aNormal, size, vFace.zw, vHalf.zw);
  int symbol = int(iParams.y + 0.5);
  // Lit a little, as the decals are.
  vInk = uInks[symbol] * (0.8 + 0.2 * max(dot(N, uLightDir), 0.0));
#endif
  gl_Position = uViewProj * w;
}
)");
const char* const kLitInputs = kLitInputsText;
const char* const kFlatVertex = kFlatVertexText.data();

constexpr auto kFlatFragmentText = join(kLitShading, R"(
in vec4 vView;
in vec4 vFace;
flat in vec4 vLit;
flat in vec4 vRim;
flat in vec4 vHalf;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 oColor;
#ifdef SYMBOLS
flat in vec3 vInk;
float symbolCoverAt(vec2 inCells, vec2 toSymbol);
#endif
void main() {
  float len = length(vView.xyz);
  float r = 1.0 - clamp(vView.w / len, 0.0, 1.0);
  vec3 col = vLit.rgb + (r * r * r) * vRim.rgb;
  // Distance to the nearest edge of the face, over the band's width.
  vec2 d = vHalf.xy - abs(vFace.xy);
  float band = 1.0 - clamp(min(d.x, d.y) * vRim.a, 0.0, 1.0);
  col += (band * band * step(1e-30, vRim.a)) * (0.16 + 0.5 * vRim.rgb);
  float f = clamp((len - uFog.x) * uFog.y, 0.0, 1.0);
  f *= f;
  col = mix(col, uFogColor, f);
#ifdef SYMBOLS
  // Over the fogged colour and fading with the fog, as a decal drawn on top would be.
  float cover = symbolCoverAt(vFace.zw, vHalf.zw);
  col = mix(col, vInk, cover * (1.0 - f));
#endif
  oColor = vec4(col, vLit.a);
}
)");
const char* const kFlatFragment = kFlatFragmentText.data();

// Curved and glossy primitives (the ball, stars, cylinders) light per fragment: they are small on screen and
// their highlight is what makes them read as round.
constexpr auto kMeshVertexText = join(kLitInputsText, kLitShading, R"(
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vObj;
flat out vec4 vColor;
flat out vec4 vParams;
#ifdef SYMBOLS
// A ball that carries a colour-assist symbol draws it here rather than in a second pass over its
// many triangles. The symbol keeps still while the ball rolls: the instance's spare row (iM0.w,
// iM1.w, iM2.w) holds the roll's x, y, z (its w >= 0), and iParams.z the symbol.
uniform vec3 uInks[9];
// The place and normal on the object as it stands, unrolled.
out vec3 vPosed;
out vec3 vPosedNormal;
flat out vec3 vScale;
// rgb: the ink; a: the symbol.
flat out vec4 vInk;
vec3 unroll(vec3 v, vec3 q, float qw) { return v + 2.0 * cross(q, cross(q, v) + qw * v); }
#endif
invariant gl_Position;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
#ifdef SYMBOLS
  vec3 q = vec3(iM0.w, iM1.w, iM2.w);
  float qw = sqrt(max(1.0 - dot(q, q), 0.0));
  m[0].w = 0.0;
  m[1].w = 0.0;
  m[2].w = 0.0;
  // The rolled model is roll * posed: back through the model, the roll undone in between.
  mat3 l = mat3(m), li = inverse(l);
  vPosed = li * unroll(l * aPos, q, qw);
  vPosedNormal = li * unroll(l * aNormal, q, qw);
  vScale = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
  int symbol = int(iParams.z + 0.5);
  vInk = vec4(uInks[symbol], float(symbol));
#endif
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalMatrix(m) * aNormal;
  vObj = aPos;
  vColor = iColor;
  vParams = iParams;
  gl_Position = uViewProj * w;
}
)");
const char* const kMeshVertex = kMeshVertexText.data();

constexpr auto kMeshFragmentText = join(kLitShading, R"(
in vec3 vWorld;
in vec3 vNormal;
in vec3 vObj;
flat in vec4 vColor;
flat in vec4 vParams;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 oColor;
#ifdef SYMBOLS
in vec3 vPosed;
in vec3 vPosedNormal;
flat in vec3 vScale;
flat in vec4 vInk;
float symbolCover(int id, vec3 obj, vec3 normal, vec3 scale);
#endif
void main() {
  vec4 base = vColor;
  // Two great circles turn with the ball so that rolling shows.
  float d = min(abs(vObj.y), abs(vObj.z));
  float aa = fwidth(d);
  float line = 1.0 - smoothstep(0.03 - aa, 0.03 + aa, d);
  base.rgb *= mix(1.0, 0.7, line * vParams.y);
  vec3 N = normalize(vNormal);
  vec3 toCam = uCamPos - vWorld;
  float len = length(toCam);
  vec3 V = toCam / len;
  vec3 col = ambientDiffuse(base.rgb, N, uLightDir);
  float r = 1.0 - max(dot(N, V), 0.0);
  col += (r * r * r) * 0.2 * rimTint(base.rgb);
  vec3 H = normalize(uLightDir + V);
  // x^40 by squaring: exact, and far cheaper than pow on software GL.
  float s = max(dot(N, H), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s32 = s8 * s8;
  s32 *= s32;
  col += vParams.w * (s32 * s8);
  col = emissive(col, base.rgb, vParams.x);
#ifdef SYMBOLS
  // Over the fogged colour and fading with the fog, lit a little, as a decal drawn on top would be.
  float f = clamp((len - uFog.x) * uFog.y, 0.0, 1.0);
  f *= f;
  float cover = symbolCover(int(vInk.a), vPosed, vPosedNormal, vScale);
  vec3 ink = vInk.rgb * (0.8 + 0.2 * max(dot(N, uLightDir), 0.0));
  oColor = vec4(mix(mix(col, uFogColor, f), ink, cover * (1.0 - f)), base.a);
#else
  oColor = vec4(fogged(col, len, uFogColor, uFog), base.a);
#endif
}
)");
const char* const kMeshFragment = kMeshFragmentText.data();

// Contact shadows: a quad on the ground over a caster's footprint (iParams.xy, half size in world
// units; zero for a ball's disc) and a soft margin around it (iParams.z), darkest inside.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
uniform mat4 uViewProj;
out vec2 vLocal;
flat out vec4 vColor;
flat out vec3 vShape;
invariant gl_Position;
void main() {
  vLocal = aPos.xz * vec2(length(iM0.xyz), length(iM2.xyz));
  vColor = iColor;
  vShape = vec3(iParams.xy, 1.0 / max(iParams.z, 1e-3));
  gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0));
}
)";

const char* const kShadowFragment = R"(
in vec2 vLocal;
flat in vec4 vColor;
flat in vec3 vShape;
out vec4 oColor;
void main() {
  float d = length(max(abs(vLocal) - vShape.xy, 0.0)) * vShape.z;
  float f = clamp(1.0 - d, 0.0, 1.0);
  oColor = vec4(vColor.rgb, vColor.a * f * f);
}
)";

// Pieces of the screen (in NDC), drawn after the opaque geometry at the far plane so that only
// the pixels nothing covers are shaded. A perspective camera's view ray is linear in the screen
// position, so it is found per vertex and interpolated.
const char* const kSkyVertex = R"(
layout(location = 0) in vec2 aNdc;
uniform mat4 uInvViewProj;
uniform int uHasCamera;
out vec3 vRay;
out float vNdcY;
void main() {
  vec2 p = aNdc;
  vNdcY = p.y;
  vRay = vec3(0.0, 1.0, 0.0);
  if (uHasCamera == 1) {
    vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
    vRay = b.xyz / b.w - a.xyz / a.w;
  }
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec3 vRay;
in float vNdcY;
uniform int uHasCamera;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelow;
// The scene's floor far below (a valley, a sea of clouds): its lit colour and the camera's height
// above it (0: no floor). It is found along the view ray here rather than drawn, so it costs
// nothing where the course covers it and no scenery can cross it.
uniform vec4 uFloor;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 oColor;
// Software GL runs both sides of a branch that differs across a block of pixels, so the sky, the
// floor and the haze below are each kept cheap and chosen by selects; the gradient's t^0.55 is
// sqrt(t) times a quadratic (within 0.007 of it over 0..1, under a step of colour), as pow costs a
// logarithm and an exponential at every pixel there.
void main() {
  vec3 col;
  if (uHasCamera == 1) {
    float t = vRay.y * inversesqrt(dot(vRay, vRay));
    float up = max(t, 0.0);
    vec3 sky = mix(uHorizon, uZenith, sqrt(up) * (0.856 + up * (0.296 - 0.152 * up)));
    float f = clamp((uFloor.w / max(-t, 1e-4) - uFog.x) * uFog.y, 0.0, 1.0);
    vec3 below = uFloor.w > 0.0 ? mix(uFloor.rgb, uFogColor, f * f) : mix(uHorizon, uBelow, clamp(-t * 3.0, 0.0, 1.0));
    col = t > 0.0 ? sky : below;
  } else {
    col = mix(uHorizon, uZenith, smoothstep(-1.0, 1.0, vNdcY));
  }
  oColor = vec4(col, 1.0);
}
)";

// Pieces of a picture drawn earlier (the UI as it was), copied one texel
// per pixel with no filtering. The picture is the size of the viewport it is copied into, so its
// place is the NDC position's: a nearest sample at a pixel's centre reads that pixel's texel. Software
// GL works out a texelFetch's level for each pixel apart (several scattered loads each), where a
// sample at level 0 finds it once for the whole block.
const char* const kPictureVertex = R"(
layout(location = 0) in vec2 aNdc;
out vec2 vUv;
void main() {
  vUv = aNdc * 0.5 + 0.5;
  gl_Position = vec4(aNdc, 1.0, 1.0);
}
)";

const char* const kPictureFragment = R"(
in vec2 vUv;
uniform sampler2D uPicture;
out vec4 oColor;
void main() { oColor = textureLod(uPicture, vUv, 0.0); }
)";

// UI quads in pixels (y down), glyphs and shapes alike. aUv: where in the bound texture (a glyph
// atlas, or a single white texel for shapes); aRect: position from the shape's centre and its half
// size; aShape: x corner radius, z ring width; aRing: the colour of a ring along the shape's edge
// over its fill (alpha 0 for none), so that a ringed disc is one quad, not two. What is constant
// over a quad is flat: software GL interpolates every smooth input at every pixel.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aRect;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aRing;
uniform vec2 uScreen;
out vec2 vUv;
out vec2 vPos;
flat out vec2 vHalf;
flat out vec4 vColor;
flat out vec4 vShape;
flat out vec4 vRing;
void main() {
  vUv = aUv;
  vPos = aRect.xy;
  vHalf = aRect.zw;
  vColor = aColor;
  vShape = aShape;
  vRing = aRing;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// One program for shapes and glyphs: a glyph is a shape too large to have an edge, sampling its
// atlas; a shape samples a white texel. Each program costs the first frame a compile of its own
// on software GL, which weighs more than the few operations the two kinds do not share.
const char* const kUiFragment = R"(
in vec2 vUv;
in vec2 vPos;
flat in vec2 vHalf;
flat in vec4 vColor;
flat in vec4 vShape;
flat in vec4 vRing;
uniform sampler2D uAtlas;
out vec4 oColor;
float roundBox(vec2 p, vec2 h, float r) {
  vec2 q = abs(p) - h + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
  float d = roundBox(vPos, vHalf, vShape.x);
  // The textures have no mipmaps and sample alike near and far, so no level of detail is needed:
  // software GL then skips finding one at every pixel.
  float fill = vColor.a * textureLod(uAtlas, vUv, 0.0).r * clamp(0.5 - d, 0.0, 1.0);
  float ring = vRing.a * clamp(0.5 - (abs(d + vShape.z * 0.5) - vShape.z * 0.5), 0.0, 1.0);
  // The ring over the fill, as if blended in two passes; premultiplied by its coverage.
  float under = fill * (1.0 - ring);
  oColor = vec4(vRing.rgb * ring + vColor.rgb * under, ring + under);
}
)";

const ProgramSource kProgramSources[kPrograms] = {
    {"flat mesh", kFlatVertex, kFlatFragment},          {"round mesh", kMeshVertex, kMeshFragment},
    {"shadow", kShadowVertex, kShadowFragment},         {"sky", kSkyVertex, kSkyFragment},
    {"picture copy", kPictureVertex, kPictureFragment}, {"ui", kUiVertex, kUiFragment},
};

// GLES gives vertex shaders highp ints and fragment shaders mediump ones, so an int uniform seen by
// both stages would not link; highp for both in every stage keeps uniforms shared across stages
// declared alike, as on desktop GL.
const char* versionHeader(bool gles) {
  return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

const char* versionHeader() { return versionHeader(!epoxy_is_desktop_gl()); }

namespace {

GLuint compile(const char* name, GLenum type, const char* body, std::string& error) {
  GLuint s = glCreateShader(type);
  const char* parts[2] = {versionHeader(), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(len > 1 ? len : 1));
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    error = std::string("the ") + name + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
            " shader does not compile: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint buildProgram(const char* name, const char* vertex, const char* fragment, std::string& error, bool retrievable) {
  GLuint vs = compile(name, GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(name, GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(len > 1 ? len : 1));
    glGetProgramInfoLog(p, GLsizei(log.size()), nullptr, log.data());
    error = std::string("the ") + name + " shaders do not link: " + log.data();
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

namespace {

bool binariesOffered() {
  const bool api = epoxy_is_desktop_gl()
                       ? epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary")
                       : epoxy_gl_version() >= 30;
  if (!api) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

// FNV-1a: a stable name for the sources and the driver that compiled them.
uint64_t fnv(uint64_t h, const char* s) {
  for (; s && *s; ++s) h = (h ^ uint8_t(*s)) * 0x100000001b3ULL;
  return h;
}

// "program-NAME-", the start of every binary of the program NAME in the cache.
std::string filePrefix(const char* name) {
  std::string file = std::string("program-") + name + "-";
  for (char& c : file)
    if (c == ' ') c = '_';
  return file;
}

std::filesystem::path cacheFile(const std::filesystem::path& dir, const char* name, const char* vertex,
                                const char* fragment) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION}) h = fnv(h, reinterpret_cast<const char*>(glGetString(e)));
  h = fnv(fnv(fnv(h, versionHeader()), vertex), fragment);
  std::string file = filePrefix(name);
  file.pop_back();  // the hash brings its own dash
  char hex[32];
  std::snprintf(hex, sizeof hex, "-%016llx.bin", static_cast<unsigned long long>(h));
  return dir / (file + hex);
}

GLuint loadBinary(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() <= sizeof(GLenum)) return 0;
  GLenum format = 0;
  std::memcpy(&format, bytes.data(), sizeof format);
  GLuint p = glCreateProgram();
  glProgramBinary(p, format, bytes.data() + sizeof format, GLsizei(bytes.size() - sizeof format));
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  // A binary the driver no longer takes (updated, or damaged) sets an error as well as failing.
  while (glGetError() != GL_NO_ERROR) {}
  if (ok) return p;
  glDeleteProgram(p);
  return 0;
}

void saveBinary(const std::filesystem::path& file, GLuint p) {
  GLint length = 0;
  glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return;
  std::vector<char> bytes(sizeof(GLenum) + size_t(length));
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(p, length, &written, &format, bytes.data() + sizeof format);
  if (written <= 0) return;
  std::memcpy(bytes.data(), &format, sizeof format);
  // Written aside and renamed, so that a run stopped half way never leaves half a binary.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(sizeof format + size_t(written)));
    if (!out) return;
  }
  std::filesystem::rename(part, file, ec);
  if (ec) std::filesystem::remove(part, ec);
}

}  // namespace

bool hasCachedBinary(const std::filesystem::path& cacheDir, const char* name) {
  std::error_code ec;
  if (cacheDir.empty() || !std::filesystem::is_directory(cacheDir, ec)) return false;
  const std::string prefix = filePrefix(name);
  for (std::filesystem::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.compare(0, prefix.size(), prefix) == 0 && it->path().extension() == ".bin") return true;
  }
  return false;
}

GLuint cachedProgram(const std::filesystem::path& cacheDir, const char* name, const char* vertex, const char* fragment,
                     std::string& error, bool& fromCache) {
  fromCache = false;
  const bool cache = !cacheDir.empty() && binariesOffered();
  if (!cache) return buildProgram(name, vertex, fragment, error);
  const std::filesystem::path file = cacheFile(cacheDir, name, vertex, fragment);
  if (GLuint p = loadBinary(file)) {
    fromCache = true;
    return p;
  }
  const GLuint p = buildProgram(name, vertex, fragment, error, true);
  if (p) saveBinary(file, p);
  return p;
}

}  // namespace glsl
