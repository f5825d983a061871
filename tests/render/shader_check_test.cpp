// Every shader program the renderer builds, checked by an independent compiler (glslangValidator)
// in both dialects it ships in: GLSL 3.30 core on desktops and GLSL ES 3.00 on phones, each stage
// compiled and the pair linked, so that a mismatch between stages (a uniform declared with
// different precisions, say) fails here and not on a phone. STARLANE_SHADER_DUMP=<folder> keeps
// the written sources.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backends/gl/gl_shaders.hpp"
#include "backends/gl/gl_symbols.hpp"
#include "support/temp_dir.hpp"

namespace {

struct CommandResult {
  int status = -1;
  std::string output;
};

CommandResult runCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), int(buf.size()), p)) r.output += buf.data();
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string fileName(const char* program) {
  std::string s = program;
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

void write(const std::filesystem::path& file, const char* header, const char* body) {
  std::ofstream out(file, std::ios::binary);
  out << header << body;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

TEST(ShaderCheck, EveryProgramCompilesAndLinksAsGlsl330AndAsGlslEs300) {
  const char* tool = std::getenv("STARLANE_GLSLANG");
  const std::string validator = tool && *tool ? tool : "glslangValidator";
  const CommandResult probe = runCommand(validator + " --version");
  ASSERT_EQ(probe.status, 0) << "glslangValidator is needed for this check (Debian package glslang-tools, "
                                "installed by scripts/setup): "
                             << probe.output;

  testsupport::TempDir scratch("starlane-shaders");
  const char* keep = std::getenv("STARLANE_SHADER_DUMP");
  const std::filesystem::path root = keep && *keep ? std::filesystem::path(keep) : scratch.path;
  for (const bool gles : {false, true}) {
    const std::filesystem::path dir = root / (gles ? "glsl_es_300" : "glsl_330");
    std::filesystem::create_directories(dir);
    std::vector<glsl::ProgramSource> all(std::begin(glsl::kProgramSources), std::end(glsl::kProgramSources));
    for (const auto& p : symbols::GlSymbols::sources()) all.push_back({p.name, p.vertex, p.fragment});
    for (const glsl::ProgramSource& p : all) {
      const std::string base = (dir / fileName(p.name)).string();
      write(base + ".vert", glsl::versionHeader(gles), p.vertex);
      write(base + ".frag", glsl::versionHeader(gles), p.fragment);
      const CommandResult r = runCommand(validator + " -l '" + base + ".vert' '" + base + ".frag'");
      EXPECT_EQ(r.status, 0) << "the " << p.name << " program as " << (gles ? "GLSL ES 3.00" : "GLSL 3.30 core")
                             << ":\n"
                             << r.output;
    }
  }
}

}  // namespace
