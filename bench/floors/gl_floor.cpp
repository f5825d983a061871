// The floor for the windowed frame: a bare SDL2 + OpenGL 3.3 program drawing the same lit
// primitives as a frame of a round (the same meshes, so the same triangles, at the same places
// seen from the same camera), one instanced draw per mesh with a per-vertex lit shader, cleared,
// depth tested, back faces culled, presented every frame. Nothing else: no sky, UI, shadow,
// translucency or scene work.
//
//   gl_floor [--round L-R] [--at FRAME] [--frames N] [--size WxH] [--stats]
//
// The scene is taken from a headless autoplay of the round at frame --at (default 120) before the
// window opens. --stats prints fragment-shader invocations per pixel and primitives per frame.
#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <vector>

#include "app/game.hpp"
#include "backends/gl/mesh_data.hpp"

namespace {

// What snapshot() hands to main(): world matrices grouped by mesh, and one camera. The slot order
// is shared by slotOf(), the mesh list in main() and its GPU buffers, so a change to one must be
// made in all of them.
struct Snapshot {
  std::array<std::vector<glm::mat4>, 5> models;  // box, sphere, cylinder, star, plane
  glm::mat4 view{1.0f};
  float fovY = 60, nearP = 0.1f, farP = 500;
};

// Any mesh without a case of its own lands in slot 0 and is drawn as a box, so a caller must
// filter out kinds that should not appear.
int slotOf(Mesh m) {
  switch (m) {
    case Mesh::Sphere: return 1;
    case Mesh::Cylinder: return 2;
    case Mesh::Star: return 3;
    case Mesh::Plane: return 4;
    default: return 0;
  }
}

// Plays the round headless for `at` frames, then copies out what is needed to draw it, so nothing
// of the game runs while frames are presented. Returns false when the game cannot start or no
// active camera is found.
bool snapshot(int level, int round, int at, Snapshot& out) {
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.headless = true;
  o.autoplay = true;
  o.roundLevel = level;
  o.roundNumber = round;
  char dir[] = "/tmp/starlane-floor-XXXXXX";
  // mkdtemp writes the final name over the X's, which is why `dir` is a writable array and not a
  // pointer to a literal.
  if (!mkdtemp(dir)) return false;
  o.dataDir = dir;
  Game game(o);
  std::string error;
  if (!game.start(error)) {
    std::fprintf(stderr, "gl_floor: %s\n", error.c_str());
    return false;
  }
  // Frames advance by the fixed step rather than by the clock, so `at` counts simulated time
  // whatever the machine's speed.
  for (int i = 0; i < at; ++i) game.frame(o.fixedStep);
  const Scene& s = game.engine().scene();
  bool haveCamera = false;
  for (ObjectRef r : s.order()) {
    const Object* ob = s.get(r);
    if (!ob || !s.activeInHierarchy(r)) continue;
    // The first active camera in scene order wins; later ones are ignored.
    if (ob->camera && !haveCamera) {
      const WorldPose w = s.world(r);
      // Forward is +z, in keeping with the left-handed lookAtLH and perspectiveLH_NO.
      const glm::vec3 fwd = w.rotation * glm::vec3(0, 0, 1), up = w.rotation * glm::vec3(0, 1, 0);
      out.view = glm::lookAtLH(w.position, w.position + fwd, up);
      out.fovY = ob->camera->fovY;
      out.nearP = ob->camera->nearPlane;
      out.farP = ob->camera->farPlane;
      haveCamera = true;
    }
    // Burst has no slot here and would otherwise be counted as a box.
    if (ob->renderer && ob->renderer->mesh != Mesh::Burst)
      out.models[slotOf(ob->renderer->mesh)].push_back(s.worldMatrix(r));
  }
  std::filesystem::remove_all(dir);
  return haveCamera;
}

// Light is worked out per vertex: 0.4 ambient plus at most 1.0 diffuse, times 0.7, gives a grey
// from 0.28 to 0.98. The mat4 at location 2 takes up locations 2 to 5.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
uniform mat4 uViewProj;
out vec3 vColor;
void main() {
  vec3 n = normalize(mat3(iModel) * aNormal);
  vColor = vec3(0.7) * (0.4 + max(dot(n, normalize(vec3(0.45, 0.85, -0.5))), 0.0));
  gl_Position = uViewProj * (iModel * vec4(aPos, 1.0));
}
)";
const char* kFragment = R"(#version 330 core
in vec3 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); }
)";

// Needs a current GL context. The shaders fix their attribute locations themselves, so none are
// bound before linking.
GLuint program() {
  auto compile = [](GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  glAttachShader(p, compile(GL_VERTEX_SHADER, kVertex));
  glAttachShader(p, compile(GL_FRAGMENT_SHADER, kFragment));
  glLinkProgram(p);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 3, round = 8, at = 120, w = 540, h = 960;
  long frames = 300;
  bool stats = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    // Both numbers must parse: "--round 3" matches only one, falls through the chain and ends as
    // an unknown argument with exit code 2.
    if (a == "--round" && std::sscanf(v, "%d-%d", &level, &round) == 2) ++i;
    else if (a == "--at") at = std::atoi(v), ++i;
    else if (a == "--frames") frames = std::atol(v), ++i;
    else if (a == "--size" && std::sscanf(v, "%dx%d", &w, &h) == 2) ++i;
    else if (a == "--stats") stats = true;
    else {
      std::fprintf(stderr, "gl_floor: unknown argument '%s'\n", a.c_str());
      return 2;
    }
  }
  Snapshot snap;
  if (!snapshot(level, round, at, snap)) return 1;

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // SDL reads these attributes when it creates the window and context, so they must be set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* win =
      SDL_CreateWindow("gl floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_OPENGL);
  // A failed window leaves the context null too, so one check covers both.
  SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
  if (!ctx) {
    std::fprintf(stderr, "gl_floor: no GL 3.3 context: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(1);

  const GLuint prog = program();
  const GLint uViewProj = glGetUniformLocation(prog, "uViewProj");
  // Same order as slotOf(): box, sphere, cylinder, star, plane.
  const std::array<meshes::MeshData, 5> data{meshes::box(), meshes::sphere(), meshes::cylinder(), meshes::star(),
                                             meshes::plane()};
  struct Gpu {
    GLuint vao = 0, inst = 0;
    GLsizei count = 0;
  };
  std::array<Gpu, 5> gpu;
  long triangles = 0;
  for (size_t m = 0; m < data.size(); ++m) {
    Gpu& g = gpu[m];
    g.count = GLsizei(data[m].indices.size());
    // Three indices make a triangle, so a mesh of 36 indices with 10 instances adds 12 * 10 = 120.
    triangles += long(g.count / 3) * long(snap.models[m].size());
    GLuint vbo = 0, ibo = 0;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data[m].vertices.size() * sizeof(meshes::Vertex)), data[m].vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(meshes::Vertex), nullptr);
    glEnableVertexAttribArray(1);
    // The normal is read right after a vec3 position at the start of each vertex; reordering
    // meshes::Vertex would break this offset.
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(meshes::Vertex), reinterpret_cast<void*>(sizeof(glm::vec3)));
    glGenBuffers(1, &ibo);
    // The vertex array records this binding, so it must be made while g.vao is bound; the draw
    // loop then binds only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    // Two bytes per index, matching GL_UNSIGNED_SHORT in the draw call.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data[m].indices.size() * 2), data[m].indices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &g.inst);
    glBindBuffer(GL_ARRAY_BUFFER, g.inst);
    // The extra byte keeps the size above zero for a mesh with no instances. Only storage is
    // reserved here; the matrices are uploaded in each frame.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(snap.models[m].size() * sizeof(glm::mat4) + 1), nullptr, GL_STREAM_DRAW);
    // A mat4 attribute is fed as four vec4 columns, at byte offsets 0, 16, 32 and 48. Divisor 1
    // advances them once per instance instead of once per vertex.
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(2 + c);
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                            reinterpret_cast<void*>(c * sizeof(glm::vec4)));
      glVertexAttribDivisor(2 + c, 1);
    }
  }
  // The NO variant maps depth to -1..1, OpenGL's default clip range. The camera stays fixed, so
  // one matrix serves the whole run.
  const glm::mat4 viewProj =
      glm::perspectiveLH_NO(glm::radians(snap.fovY), float(w) / float(h), snap.nearP, snap.farP) * snap.view;

  GLuint queries[2] = {0, 0};
  // Without the extension --stats prints nothing, as the final report depends on this flag too.
  const bool haveStats = stats && epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
  if (haveStats) glGenQueries(2, queries);
  double fsTotal = 0, primTotal = 0;
  long measured = 0;

  uint64_t previous = SDL_GetPerformanceCounter();
  for (long f = 0; f < frames; ++f) {
    SDL_Event e;
    // Events are drained and dropped, so closing the window does not stop the run; only the frame
    // count does.
    while (SDL_PollEvent(&e)) {}
    if (haveStats) {
      glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries[0]);
      glBeginQuery(GL_PRIMITIVES_SUBMITTED_ARB, queries[1]);
    }
    glViewport(0, 0, w, h);
    glClearColor(0.8f, 0.88f, 0.97f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the left-handed view mirrors the screen, as in the game
    glUseProgram(prog);
    glUniformMatrix4fv(uViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    for (size_t m = 0; m < gpu.size(); ++m) {
      if (snap.models[m].empty()) continue;
      glBindVertexArray(gpu[m].vao);
      // The array buffer binding is not part of the vertex array, so it has to be set again before
      // the upload.
      glBindBuffer(GL_ARRAY_BUFFER, gpu[m].inst);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(snap.models[m].size() * sizeof(glm::mat4)), snap.models[m].data());
      glDrawElementsInstanced(GL_TRIANGLES, gpu[m].count, GL_UNSIGNED_SHORT, nullptr, GLsizei(snap.models[m].size()));
    }
    if (haveStats) {
      glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
      glEndQuery(GL_PRIMITIVES_SUBMITTED_ARB);
      GLuint64 fs = 0, prims = 0;
      // Asking for the result waits until the GPU has finished the frame, so runs with --stats are
      // paced differently from runs without.
      glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &fs);
      glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &prims);
      fsTotal += double(fs);
      primTotal += double(prims);
      ++measured;
    }
    SDL_GL_SwapWindow(win);
    // At most 60 frames a second, as the game paces itself where the display gives no vsync.
    const uint64_t now = SDL_GetPerformanceCounter();
    const double elapsed = double(now - previous) / double(SDL_GetPerformanceFrequency());
    // After 4 ms of work about 12.67 ms remain, cut to a 12 ms delay. The counter is read again
    // afterwards so that the sleep is not charged to the next frame.
    if (elapsed < 1.0 / 60.0) SDL_Delay(Uint32((1.0 / 60.0 - elapsed) * 1000.0));
    previous = SDL_GetPerformanceCounter();
  }
  // At 540x960 there are 518400 pixels, so a mean of 1036800 invocations a frame prints as 2.00.
  if (haveStats && measured)
    std::printf("gl_floor: %ld triangles in the scene; fragment-shader invocations per pixel %.2f, primitives %.0f\n",
                triangles, fsTotal / measured / (double(w) * h), primTotal / measured);
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
