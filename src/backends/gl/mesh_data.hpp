// CPU-side geometry of the primitive meshes. All are unit sized around the origin: box and plane 1
// on a side (the plane lies in x-z facing +y, both sides), sphere 1 across, cylinder 1 across and
// 1 tall along y, star 1 across its points in the x-y plane (points up), a prism facing +-z; dome
// and bolt below.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace meshes {

struct Vertex {
  glm::vec3 pos;
  glm::vec3 normal;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
};

MeshData box();
MeshData plane();
MeshData sphere(int segments = 32, int rings = 18);
MeshData cylinder(int segments = 32);
// Five-point star: outer points at radius 0.5, inner corners at `innerRatio` of that, a raised
// centre so the faces catch the light as facets.
MeshData star(float innerRatio = 0.42f, float depth = 0.22f);
// Low hill of few facets: the upper half of a coarse sphere squashed into the unit cube (base at
// y -0.5, top at +0.5), for scenery lit per face.
MeshData dome(int segments = 9, int rings = 4);
// A fired bolt: a slim double cone along z, 1 long and 0.3 across, so that it reads as a short
// streak in flight.
MeshData bolt(int segments = 6);

}  // namespace meshes
