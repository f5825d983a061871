/*
 * Builds the vertex and index lists of the primitive shapes in memory, a fresh mesh per call with
 * no state kept between calls. A generator works out positions and outward normals, stores them
 * through add, and passes the returned indices to tri, directly or through quad. Since tri reads
 * the stored normals to settle the winding, vertices must go in before their triangle, and a wrong
 * normal turns the face as well as its shading. Corners are stored again wherever two faces need
 * different normals, and shared where the surface is smooth.
 */
#include "backends/gl/mesh_data.hpp"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace meshes {

namespace {

// Normals may come in at any length but zero. Indices are 16 bits, so a mesh must stay within
// 65536 vertices.
uint16_t add(MeshData& m, glm::vec3 p, glm::vec3 n) {
  m.vertices.push_back({p, glm::normalize(n)});
  return static_cast<uint16_t>(m.vertices.size() - 1);
}

// Adds a triangle wound counter-clockwise as seen from the side its vertex normals face, so that
// back-face culling never eats a face whichever order the generator produced.
void tri(MeshData& m, uint16_t a, uint16_t b, uint16_t c) {
  const glm::vec3 pa = m.vertices[a].pos, pb = m.vertices[b].pos, pc = m.vertices[c].pos;
  const glm::vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
  // The cross product points to the side from which a, b, c run counter-clockwise; if that is
  // against the summed normals, swapping two corners reverses it.
  if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// u and v are half edges, so the quad spans twice their length; its corners go round in order and
// it is split along the diagonal a to c.
void quad(MeshData& m, glm::vec3 center, glm::vec3 n, glm::vec3 u, glm::vec3 v) {
  const uint16_t a = add(m, center - u - v, n), b = add(m, center + u - v, n);
  const uint16_t c = add(m, center + u + v, n), d = add(m, center - u + v, n);
  tri(m, a, b, c);
  tri(m, a, c, d);
}

}  // namespace

MeshData box() {
  MeshData m;
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (float s : {1.0f, -1.0f}) {
      const glm::vec3 n = axes[i] * s;
      // For i = 0 and s = -1 this is the face at x = -0.5, spanning y and z by half a unit each
      // way. The half edges do not flip with s; tri corrects the winding.
      quad(m, n * 0.5f, n, axes[(i + 1) % 3] * 0.5f, axes[(i + 2) % 3] * 0.5f);
    }
  return m;
}

MeshData plane() {
  MeshData m;
  quad(m, {0, 0, 0}, {0, 1, 0}, {0.5f, 0, 0}, {0, 0, 0.5f});
  // Same corners with the normal down, so tri winds them the other way and culling leaves one face
  // from either side.
  quad(m, {0, 0, 0}, {0, -1, 0}, {0.5f, 0, 0}, {0, 0, 0.5f});
  return m;
}

MeshData sphere(int segments, int rings) {
  MeshData m;
  for (int i = 0; i <= rings; ++i) {
    const float theta = glm::pi<float>() * float(i) / float(rings);
    // The last column repeats the first one's positions, so the quads need no wrap-around.
    for (int j = 0; j <= segments; ++j) {
      const float phi = glm::two_pi<float>() * float(j) / float(segments);
      const glm::vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      add(m, n * 0.5f, n);
    }
  }
  const int row = segments + 1;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const auto a = uint16_t(i * row + j), b = uint16_t((i + 1) * row + j);
      const auto c = uint16_t((i + 1) * row + j + 1), d = uint16_t(i * row + j + 1);
      // On the first ring a and d are both the pole, and on the last b and c are, so those
      // triangles would have no area.
      if (i != 0) tri(m, a, b, d);
      if (i != rings - 1) tri(m, b, c, d);
    }
  return m;
}

MeshData cylinder(int segments) {
  MeshData m;
  for (float s : {1.0f, -1.0f}) {
    const glm::vec3 n{0, s, 0};
    const uint16_t c = add(m, n * 0.5f, n);
    const uint16_t first = uint16_t(m.vertices.size());
    for (int j = 0; j < segments; ++j) {
      const float phi = glm::two_pi<float>() * float(j) / float(segments);
      add(m, {0.5f * std::cos(phi), 0.5f * s, 0.5f * std::sin(phi)}, n);
    }
    for (int j = 0; j < segments; ++j) tri(m, c, uint16_t(first + j), uint16_t(first + (j + 1) % segments));
  }
  // The wall stores the rims again with radial normals, which keeps the edge to the caps sharp.
  const uint16_t first = uint16_t(m.vertices.size());
  for (int j = 0; j < segments; ++j) {
    const float phi = glm::two_pi<float>() * float(j) / float(segments);
    const glm::vec3 n{std::cos(phi), 0, std::sin(phi)};
    add(m, n * 0.5f + glm::vec3(0, 0.5f, 0), n);
    add(m, n * 0.5f - glm::vec3(0, 0.5f, 0), n);
  }
  for (int j = 0; j < segments; ++j) {
    const auto a = uint16_t(first + 2 * j), b = uint16_t(first + 2 * j + 1);
    const auto c = uint16_t(first + 2 * ((j + 1) % segments)), d = uint16_t(first + 2 * ((j + 1) % segments) + 1);
    tri(m, a, b, d);
    tri(m, a, d, c);
  }
  return m;
}

MeshData star(float innerRatio, float depth) {
  MeshData m;
  glm::vec3 rim[10];
  for (int k = 0; k < 10; ++k) {
    const float a = glm::half_pi<float>() + glm::two_pi<float>() * float(k) / 10.0f;
    // Even k are the points and odd k the inner corners, starting straight up; a ratio of 0.42
    // puts the latter at radius 0.21.
    const float r = (k % 2 == 0) ? 0.5f : 0.5f * innerRatio;
    rim[k] = {r * std::cos(a), r * std::sin(a), 0.0f};
  }
  const float edge = depth * 0.4f;  // half thickness at the rim; the centre stands out to `depth`
  for (float s : {1.0f, -1.0f}) {
    const glm::vec3 c{0, 0, depth * s};
    for (int k = 0; k < 10; ++k) {
      const glm::vec3 p = rim[k] + glm::vec3(0, 0, edge * s), q = rim[(k + 1) % 10] + glm::vec3(0, 0, edge * s);
      glm::vec3 n = glm::normalize(glm::cross(p - c, q - c));
      if (n.z * s < 0) n = -n;
      // The adds may run in any order, as each index goes with its own vertex.
      tri(m, add(m, c, n), add(m, p, n), add(m, q, n));
    }
  }
  for (int k = 0; k < 10; ++k) {
    const glm::vec3 p = rim[k], q = rim[(k + 1) % 10];
    glm::vec3 n = glm::normalize(glm::cross(q - p, glm::vec3(0, 0, 1)));
    // p + q points from the axis to the edge's middle, so this turns the normal outward.
    if (glm::dot(n, p + q) < 0) n = -n;
    const glm::vec3 up{0, 0, edge};
    const uint16_t a = add(m, p + up, n), b = add(m, q + up, n), c = add(m, q - up, n), d = add(m, p - up, n);
    tri(m, a, b, c);
    tri(m, a, c, d);
  }
  return m;
}

MeshData dome(int segments, int rings) {
  MeshData m;
  // Facets are the look: each triangle gets its own vertices, so the per-vertex lighting of the
  // flat program shades it as one face. Ring radii follow a quarter circle, heights go from -0.5.
  auto at = [&](int i, int j) {
    const float theta = glm::half_pi<float>() * float(i) / float(rings);  // 0 at the base
    // Odd rings are turned by half a step, so their corners sit between those of the ring below.
    const float phi = glm::two_pi<float>() * (float(j) + 0.5f * float(i % 2)) / float(segments);
    const float r = 0.5f * std::cos(theta);
    return glm::vec3(r * std::cos(phi), std::sin(theta) - 0.5f, r * std::sin(phi));
  };
  auto face = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 n = glm::cross(b - a, c - a);
    // Measures the facet's middle from the base's centre, at y = -0.5, to tell outward from
    // inward.
    if (glm::dot(n, (a + b + c) / 3.0f + glm::vec3(0, 0.5f, 0)) < 0) n = -n;
    tri(m, add(m, a, n), add(m, b, n), add(m, c, n));
  };
  const glm::vec3 top{0, 0.5f, 0};
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const glm::vec3 a = at(i, j), b = at(i, j + 1);
      // The topmost band closes in a fan to the single top point; the base stays open.
      if (i == rings - 1) {
        face(a, b, top);
        continue;
      }
      const glm::vec3 c = at(i + 1, j), d = at(i + 1, j + 1);
      face(a, b, d);
      face(a, d, c);
    }
  return m;
}

MeshData bolt(int segments) {
  MeshData m;
  const glm::vec3 tip{0, 0, 0.5f}, tail{0, 0, -0.5f};
  for (int j = 0; j < segments; ++j) {
    const float a0 = glm::two_pi<float>() * float(j) / float(segments);
    const float a1 = glm::two_pi<float>() * float(j + 1) / float(segments);
    // The widest ring sits forward of the middle: a head that trails off behind.
    const glm::vec3 p{0.15f * std::cos(a0), 0.15f * std::sin(a0), 0.15f};
    const glm::vec3 q{0.15f * std::cos(a1), 0.15f * std::sin(a1), 0.15f};
    const glm::vec3 np{std::cos(a0), std::sin(a0), 0.0f}, nq{std::cos(a1), std::sin(a1), 0.0f};
    // The normals lean forward by about the head's slope (0.15 across over 0.35 along, 0.43), and
    // below back by about the tail's (0.15 over 0.65, 0.23). Each facet has its own tip normal,
    // halfway between its sides.
    tri(m, add(m, tip, glm::normalize(np + nq) + glm::vec3(0, 0, 0.5f)), add(m, p, np + glm::vec3(0, 0, 0.5f)),
        add(m, q, nq + glm::vec3(0, 0, 0.5f)));
    tri(m, add(m, tail, glm::normalize(np + nq) - glm::vec3(0, 0, 0.2f)), add(m, p, np - glm::vec3(0, 0, 0.2f)),
        add(m, q, nq - glm::vec3(0, 0, 0.2f)));
  }
  return m;
}

}  // namespace meshes
