// Colour assist: each of the nine palette colours also carries a bold symbol of its own, so that a
// player who cannot tell two hues apart still tells the objects apart. Boxes draw their symbol in
// their own lit pass, one program a symbol that works out its shape itself (most symbols are on
// boxes, and drawing them twice costs a software rasteriser more than the symbol); the other meshes
// get it as a decal over what the lit pass drew (same meshes, same instances, depth-tested, a second
// pass that keeps only the symbol's pixels), read from the symbols' shapes baked once into a
// distance texture, one layer a symbol. UI elements that name a colour's symbol (the Fire button)
// draw its shape directly.
// Gates are drawn here too: as a coloured frame with no fill, so what is behind a gate keeps its
// own colour.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>

namespace symbols {

// Per-instance data of the symbol pass; laid out as the lit pass's instances (model matrix, then
// the ink colour, then x symbol index), so both come from the same buffer and vertex arrays.
struct Decal {
  glm::mat4 model;
  glm::vec4 ink;
  glm::vec4 params;
};
static_assert(sizeof(Decal) == 96);
Decal decal(const glm::mat4& model, int colour);
// Objects smaller than this across (ammunition rounds) carry no symbol: it could not be read.
inline constexpr float kSmallestCarrier = 0.5f;

// A gate as the boxes of its frame, in the gate's own unit box: two posts, a beam across the top
// and a thin sill on the ground. `scale` is the gate's world size, so the bars keep a sensible
// thickness on gates of any size. `carriesSymbol` says which parts get a decal (the sill is too
// thin to read).
struct FramePart {
  glm::mat4 local;  // applied after the gate's model matrix
  bool carriesSymbol;
};
std::array<FramePart, 4> gateFrame(glm::vec3 scale);

// The GL side: the symbol atlas, the symbol boxes' and decal programs (on the renderer's meshes)
// and the UI symbol program.
class GlSymbols {
 public:
  // Builds the programs through the renderer's program cache and bakes the symbol atlas; false
  // with a message on failure.
  bool build(const std::filesystem::path& programCache, std::string& error, int& fromCache);
  // Deletes the programs (the context is current), or forgets them (the context is gone).
  void destroy();
  void forget();
  bool ready() const { return decalProg_ != 0; }

  static constexpr int kSymbols = 9;
  // The lit program for boxes (flat mesh) that draws their symbols itself, so that they are not
  // drawn twice, one program a symbol: the renderer sets its lit uniforms as for the flat program.
  // Its instances carry the colour's index in params.y, which the flat program leaves unused (for
  // the ink; the shape is the program's own).
  GLuint boxProgram(int symbol) const { return boxProgs_[size_t(symbol)]; }
  // The lit program for balls (round mesh) that draws their symbols itself, from the atlas: the
  // renderer sets its lit uniforms as for the round program. Its instances carry the symbol in
  // params.z and the roll (x, y, z, with w >= 0) in the model matrix's last row.
  GLuint ballProgram() const { return ballProg_; }
  // Binds the symbol atlas, for the symbol balls and the decals; before either draws.
  void bindAtlas() const;

  // Binds the decal program for the frame's view; the renderer then draws the decal instances
  // with its meshes. `fog` is the fog's start and 1 / its length, as the lit pass uses them.
  void beginDecals(const glm::mat4& viewProj, glm::vec3 camPos, glm::vec3 lightDir, glm::vec2 fog) const;

  // Draws one colour's symbol in a screen rectangle (pixels, y down) of a `screen`-sized target.
  // Uses its own vertex array; the caller's UI state is left bound as the UI pass expects
  // (program and vertex array are rebound by the UI pass's next flush).
  void drawUi(glm::vec2 center, float halfSize, int colour, glm::vec4 ink, glm::vec2 screen);

  // The programs' sources (the decals', the UI's, the atlas bake's, the symbol boxes' one a symbol,
  // then the symbol balls') (name, vertex, fragment), for the independent shader check.
  struct Source {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  static constexpr int kBoxSources = 3;
  static constexpr int kBallSource = kBoxSources + kSymbols;
  static constexpr int kPrograms = kBallSource + 1;
  static std::array<Source, kPrograms> sources();

 private:
  GLuint decalProg_ = 0, uiProg_ = 0, ballProg_ = 0;
  std::array<GLuint, kSymbols> boxProgs_{};
  GLint uViewProj_ = -1, uCamPos_ = -1, uLightDir_ = -1, uFog_ = -1;
  GLint uScreen_ = -1, uRect_ = -1, uInk_ = -1, uSymbol_ = -1;
  GLuint uiVao_ = 0;
  GLuint atlas_ = 0;  // the symbols' distances, one layer each

  // The decal pass reads the atlas from its own unit, which no other pass binds.
  static constexpr GLint kAtlasUnit = 1;
  bool bakeAtlas(GLuint bakeProg, std::string& error);
};

}  // namespace symbols
