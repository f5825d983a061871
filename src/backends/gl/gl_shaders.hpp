// Shader sources of the renderer and a small compile-and-link helper. The sources are written once
// for both GL 3.3 core and GLES 3.0; only the version line put in front of them differs.
#pragma once
#include <epoxy/gl.h>

#include <filesystem>
#include <string>

namespace glsl {

// The lit pass's vertex inputs (mesh position and normal, then the per-instance matrix, colour and
// parameters): a pass that draws the same instance buffers puts these in front of its own source.
extern const char* const kLitInputs;
extern const char* const kFlatVertex;
extern const char* const kFlatFragment;
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kPictureVertex;
extern const char* const kPictureFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;

// Every program the renderer builds, in the order of `ProgramId`; the shader check writes these out.
struct ProgramSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};
enum ProgramId { kFlatProgram, kMeshProgram, kShadowProgram, kSkyProgram, kPictureProgram, kUiProgram, kPrograms };
extern const ProgramSource kProgramSources[kPrograms];

// The lines put in front of every shader: "#version 330 core" on desktop GL; on GLES
// "#version 300 es" with default precisions.
const char* versionHeader(bool gles);
// The version lines for the current context.
const char* versionHeader();

// Compiles and links a program; 0 with the compiler's log in `error` on failure. `retrievable`
// asks the driver to keep the linked binary for glGetProgramBinary.
GLuint buildProgram(const char* name, const char* vertex, const char* fragment, std::string& error,
                    bool retrievable = false);

// Builds a program through a cache of linked binaries in `cacheDir` (empty: no cache), where the
// driver offers program binaries: a binary saved by an earlier run of the same driver is loaded
// instead of compiling; a missing, stale or unreadable one is compiled and saved again.
// `fromCache` says which happened.
GLuint cachedProgram(const std::filesystem::path& cacheDir, const char* name, const char* vertex, const char* fragment,
                     std::string& error, bool& fromCache);

// Whether `cacheDir` holds a binary of the program `name` saved by some earlier run (of this
// driver or another). Needs no GL context.
bool hasCachedBinary(const std::filesystem::path& cacheDir, const char* name);

}  // namespace glsl
