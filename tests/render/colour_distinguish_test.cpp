// Colours that meet in a round stay apart for every player: the colour sheet (gate, wall, block and
// ball of each colour, assist on) is rendered, each pixel is put through greyscale and the three
// dichromat simulations (Machado, Oliveira and Fernandes 2009, severity 1), and for every pair of
// colours that appear together in a round the two symbols must both stand out of their colour
// (CIELAB difference) and differ in shape. Hue alone is reported beside it: under the simulations
// several pairs come out nearly the same, which is why the symbols are there.
// STARLANE_COLOUR_SHEET=FILE also writes the sheet's picture (tools/colour_sheet.sh).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "platform/render/palette.hpp"
#include "platform/scene_loader.hpp"
#include "render/gl_context.hpp"

namespace {

constexpr int kW = 768, kH = 1024;  // portrait, so the whole window is the 3D view

using Mat3 = std::array<std::array<double, 3>, 3>;
struct Simulation {
  const char* name;
  Mat3 m;          // on linear RGB
  bool lightOnly;  // greyscale: only CIELAB L is kept
};
constexpr Mat3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Simulation kSimulations[] = {
    {"greyscale", kIdentity, true},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
     false},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
     false},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
     false},
};

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// An sRGB pixel as seen under a simulation, in CIELAB (D65).
std::array<double, 3> seen(const uint8_t* px, const Simulation& sim) {
  std::array<double, 3> lin{}, rgb{toLinear(px[0] / 255.0), toLinear(px[1] / 255.0), toLinear(px[2] / 255.0)};
  for (int r = 0; r < 3; ++r)
    lin[r] = std::clamp(sim.m[r][0] * rgb[0] + sim.m[r][1] * rgb[1] + sim.m[r][2] * rgb[2], 0.0, 1.0);
  const double X = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
  const double Y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double Z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const std::array<double, 3> lab{116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
  return sim.lightOnly ? std::array<double, 3>{lab[0], 0, 0} : lab;
}

double deltaE(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The colours each round shows: any palette name a scene gives a material, a template's colour
// or a script's colour field, gates and the ball's start ("white") included.
std::vector<std::pair<std::string, std::set<int>>> roundColours(const std::filesystem::path& assets) {
  std::vector<std::pair<std::string, std::set<int>>> out;
  const nlohmann::json build = nlohmann::json::parse(std::ifstream(assets / "build.json"));
  std::set<std::string> seenFiles;
  for (const auto& file : build.at("scenes")) {
    const std::string rel = file.get<std::string>();
    if (rel == build.at("scenes").at(0).get<std::string>() || !seenFiles.insert(rel).second) continue;
    std::set<int> colours{palette::colourIndex("white")};
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
      if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
          if (it->is_string() && (it.key() == "material" || it.key() == "colour" || it.key() == "selectedColor" ||
                                  it.key() == "colorName"))
            if (const int c = palette::colourIndex(it->get<std::string>()); c >= 0) colours.insert(c);
          walk(*it);
        }
      } else if (j.is_array()) {
        for (const auto& e : j) walk(e);
      }
    };
    walk(nlohmann::json::parse(std::ifstream(assets / rel)));
    out.emplace_back(rel, colours);
  }
  return out;
}

struct Patch {
  std::vector<std::array<uint8_t, 3>> on, off;  // a square round the object's middle, assist on and off
  std::array<uint8_t, 3> plain{};               // its colour alone: the middle of `off`
};

TEST(ColourSheet, ColoursThatMeetInARoundDifferBySymbolInGreyscaleAndUnderEachSimulation) {
  HiddenGlWindow window;
  if (!window.open(kW, kH)) GTEST_SKIP() << "no GL context: " << window.error;
  GlRenderer renderer(STARLANE_TEST_ASSETS);
  std::string error;
  ASSERT_TRUE(renderer.init(error)) << error;
  ASSERT_TRUE(renderer.finishStart(error)) << error;
  renderer.setViewport(kW, kH);
  ScriptRegistry reg;
  Log log;
  log.setEcho(false);
  Engine engine(reg, log);
  engine.setScene(loadSceneFile(reg, std::filesystem::path(STARLANE_TEST_ASSETS), "scenes/colour_sheet.json"));
  engine.setScreenSize({float(kW), float(kH)});
  engine.preferences().colourAssist = true;
  int w = 0, h = 0;
  engine.preferences().colourAssist = false;
  renderer.render(engine.renderFrame(), engine.scene());
  const std::vector<uint8_t> plain = renderer.readPixels(w, h);
  engine.preferences().colourAssist = true;
  renderer.render(engine.renderFrame(), engine.scene());
  const std::vector<uint8_t> frame = renderer.readPixels(w, h);
  if (const char* out = std::getenv("STARLANE_COLOUR_SHEET")) {
    ASSERT_TRUE(renderer.writePng(out, error)) << error;
  }

  // Where an object's middle lands: the sheet's camera sits at the origin looking along +z.
  const CameraComp& cam = *engine.scene().get(engine.scene().findPath("Camera"))->camera;
  const float t = std::tan(glm::radians(cam.fovY) * 0.5f), aspect = float(kW) / kH;
  const auto screenOf = [&](glm::vec3 p) {
    return glm::ivec2(int((p.x / (p.z * t * aspect) * 0.5f + 0.5f) * kW), int((0.5f - p.y / (p.z * t) * 0.5f) * kH));
  };
  const auto pxPerUnit = [&](float z) { return kH / (2.0f * z * t); };
  // One symbol each: a block's front face, the left one of a wall's two, the middle of the ball
  // (where its roundness darkens it least).
  struct Kind {
    const char* row;
    float half;     // of the square measured, in units
    glm::vec3 off;  // from the object's centre to the middle of what is measured
  };
  const Kind kinds[] = {
      {"Block", 0.46f, {0, 0, -0.5f}}, {"Wall", 0.4f, {-0.4f, 0, -0.25f}}, {"Ball", 0.45f, {0, 0, -0.55f}}};
  for (const Kind& kind : kinds) {
    std::array<Patch, 9> patches;
    for (size_t c = 0; c < 9; ++c) {
      const ObjectRef ref = engine.scene().findPath(std::string(kind.row) + "_" + std::string(palette::kColorNames[c]));
      ASSERT_TRUE(ref.isSet()) << kind.row << " " << palette::kColorNames[c];
      const glm::vec3 at = engine.scene().world(ref).position + kind.off;
      const glm::ivec2 mid = screenOf(at);
      const int half = int(kind.half * pxPerUnit(at.z));
      Patch& p = patches[c];
      for (int y = mid.y - half; y < mid.y + half; ++y)
        for (int x = mid.x - half; x < mid.x + half; ++x) {
          const size_t i = (size_t(y) * kW + x) * 4;
          p.on.push_back({frame[i], frame[i + 1], frame[i + 2]});
          p.off.push_back({plain[i], plain[i + 1], plain[i + 2]});
        }
      p.plain = p.off[size_t(half) * size_t(2 * half) + size_t(half)];
    }
    const auto rounds = roundColours(STARLANE_TEST_ASSETS);
    ASSERT_GE(rounds.size(), 20u);
    std::ostringstream table;
    for (const Simulation& sim : kSimulations) {
      // The symbol as the simulated eye sees it: where assist makes a clear difference (CIELAB)
      // to the object in its colour alone.
      std::array<std::vector<bool>, 9> masks;
      std::array<std::array<double, 3>, 9> fills;
      for (size_t c = 0; c < 9; ++c) {
        fills[c] = seen(patches[c].plain.data(), sim);
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < patches[c].on.size(); ++i) {
          const double d = deltaE(seen(patches[c].on[i].data(), sim), seen(patches[c].off[i].data(), sim));
          masks[c].push_back(d > 25.0);
          if (d > 25.0) sum += d, ++n;
        }
        const double share = double(n) / double(masks[c].size());
        EXPECT_GT(share, 0.1) << kind.row << " " << palette::kColorNames[c] << ", " << sim.name << ": its symbol fades";
        EXPECT_GT(n ? sum / n : 0.0, 40.0)
            << kind.row << " " << palette::kColorNames[c] << ", " << sim.name << ": its symbol stands out too little";
      }
      double leastShape = 1.0, leastHue = 1e9;
      std::string leastShapePair, leastHuePair;
      std::set<std::pair<size_t, size_t>> checked;
      for (const auto& [file, colours] : rounds)
        for (int a : colours)
          for (int b : colours) {
            if (a >= b || !checked.insert({size_t(a), size_t(b)}).second) continue;
            int either = 0, one = 0;
            for (size_t i = 0; i < masks[a].size(); ++i) {
              either += masks[a][i] || masks[b][i];
              one += masks[a][i] != masks[b][i];
            }
            const double shape = either ? double(one) / either : 0.0;
            const std::string pair = std::string(palette::kColorNames[a]) + "/" + std::string(palette::kColorNames[b]);
            EXPECT_GT(shape, 0.3) << kind.row << ", " << sim.name << ": " << pair << " (first met in " << file
                                  << ") have symbols too alike";
            const double hue = deltaE(fills[a], fills[b]);
            if (shape < leastShape) leastShape = shape, leastShapePair = pair;
            if (hue < leastHue) leastHue = hue, leastHuePair = pair;
          }
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %-12s pairs %2zu  symbol shapes apart >= %.2f (%s)  colour alone dE >= %5.1f (%s)\n", sim.name,
                    checked.size(), leastShape, leastShapePair.c_str(), leastHue, leastHuePair.c_str());
      table << line;
    }
    std::printf("%s, assist on:\n%s", kind.row, table.str().c_str());
  }
}

}  // namespace
