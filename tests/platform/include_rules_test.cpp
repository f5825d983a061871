// The rooms of src/ keep to their includes: game code sees the engine only through its face, the
// core knows no backend and no game, and no engine file reaches into the game or the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// File (relative to src/) -> what it includes: quoted paths, and <...> headers with their brackets.
using IncludeMap = std::map<std::string, std::vector<std::string>>;

// What game code may include of the engine: these headers and whatever they include themselves.
const std::vector<std::string> kFaceRoots = {"platform/script.hpp", "platform/script_host.hpp",
                                             "platform/registry.hpp"};
// Folders directly under src/ that hold game code. A new game folder must be added here, or
// brokenRules reports each file in it as an unknown room.
const std::set<std::string> kGameRooms = {"progress", "menu", "round"};
// Libraries only a backend may use.
const std::vector<std::string> kBackendLibraries = {"<SDL",    "<epoxy/",  "<GL/", "<btBullet",
                                                    "<Bullet", "<sqlite3", "<stb/"};

// Cuts at the first slash, so "backends/gl/gl_renderer.cpp" gives "backends". Without a slash find
// returns npos and the whole string comes back, so a file lying directly in src/ counts as a room
// of its own and is reported as unknown.
std::string roomOf(const std::string& path) { return path.substr(0, path.find('/')); }

// Bracketed headers keep their "<" in the map, so the first character decides. The string must not
// be empty; scanSources ensures that, as its pattern wants at least one character between the
// delimiters.
bool quoted(const std::string& include) { return include.front() != '<'; }

// Walks the includes from kFaceRoots with a work list and gathers every platform header reached,
// directly or through others. Adding an include to a face header therefore widens what game code
// may use.
std::set<std::string> faceOf(const IncludeMap& files) {
  std::set<std::string> face;
  std::vector<std::string> todo = kFaceRoots;
  while (!todo.empty()) {
    const std::string h = todo.back();
    todo.pop_back();
    // A header already in the set is not expanded again, which is also what ends the walk when
    // headers include each other.
    if (!face.insert(h).second) continue;
    const auto it = files.find(h);
    // A header that is no key of the map still belongs to the face; it just cannot be followed
    // further. In the made-up map below, platform/scene.hpp is such a header.
    if (it == files.end()) continue;
    for (const std::string& inc : it->second)
      if (quoted(inc) && roomOf(inc) == "platform") todo.push_back(inc);
  }
  return face;
}

// One line per broken rule: "FILE includes WHAT: RULE".
std::vector<std::string> brokenRules(const IncludeMap& files) {
  const std::set<std::string> face = faceOf(files);
  std::vector<std::string> broken;
  for (const auto& [file, includes] : files) {
    const std::string room = roomOf(file);
    const bool game = kGameRooms.count(room) > 0;
    const bool core = room == "platform";
    const bool backend = room == "backends";
    // A file in an unknown room yields this one line, and its includes are not looked at, since no
    // rule could be chosen for them.
    if (!game && !core && !backend && room != "app") {
      broken.push_back(file + ": src/" + room + "/ is a room the include rules do not know");
      continue;
    }
    for (const std::string& inc : includes) {
      const auto rule = [&](const char* why) { broken.push_back(file + " includes " + inc + ": " + why); };
      if (!quoted(inc)) {
        // rfind with position 0 tests the prefix only, so "<SDL" matches "<SDL.h>" as well as
        // "<SDL2/SDL.h>".
        const bool library = std::any_of(kBackendLibraries.begin(), kBackendLibraries.end(),
                                         [&](const std::string& l) { return inc.rfind(l, 0) == 0; });
        if (library && (core || game)) rule("SDL, GL, Bullet, SQLite and stb belong to the backends");
        continue;
      }
      // A header beside the file, named without its folder.
      if (inc.find('/') == std::string::npos) continue;
      const std::string to = roomOf(inc);
      // Each rule below asks for a core, backend or game file, so app/ may include any room. Game
      // rooms may also include one another: round/ball_player.cpp naming
      // progress/progress_table.hpp breaks nothing.
      if ((core || backend || game) && to == "app") rule("only the program uses app/");
      if ((core || backend) && kGameRooms.count(to)) rule("the engine knows no game room");
      if (core && to == "backends") rule("the core knows no backend");
      // Only this exact path is closed to backends; other core headers, such as
      // platform/frame_info.hpp, stay open to them.
      if (backend && inc == "platform/engine.hpp") rule("a backend is handed its frame, not the engine");
      if (game && to == "backends") rule("game code knows no backend");
      if (game && to == "platform" && !face.count(inc)) rule("game code sees the engine through its face only");
    }
  }
  return broken;
}

IncludeMap scanSources(const fs::path& src) {
  IncludeMap files;
  // Group 1 is the opening delimiter and group 2 the path. The anchor at the line start leaves out
  // includes behind "//", while those inside an #if block count whatever the condition.
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".hpp" && ext != ".cpp" && ext != ".h")) continue;
    // Indexing creates the entry even when the file includes nothing, so its room is still
    // checked. generic_string gives forward slashes on every platform, which roomOf relies on.
    std::vector<std::string>& incs = files[fs::relative(entry.path(), src).generic_string()];
    std::ifstream in(entry.path());
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, m, include)) incs.push_back(m[1] == "<" ? "<" + m[2].str() + ">" : m[2].str());
  }
  return files;
}

TEST(IncludeRules, EachBrokenRuleIsNamedWithTheFileAndWhatItIncludes) {
  const IncludeMap files = {
      {"platform/script.hpp", {"platform/scene.hpp"}},
      {"platform/script_host.hpp", {"platform/log.hpp"}},
      {"platform/registry.hpp", {"platform/script.hpp", "<nlohmann/json.hpp>"}},
      {"platform/engine.hpp", {"platform/script_host.hpp", "backends/gl/gl_renderer.hpp", "<SDL.h>"}},
      {"platform/scene.cpp", {"scene.hpp", "round/ball_player.hpp"}},
      {"backends/gl/gl_renderer.cpp",
       {"platform/frame_info.hpp", "platform/engine.hpp", "backends/sdl_core/sdl_log.hpp", "menu/x.hpp",
        "<epoxy/gl.h>"}},
      {"round/ball_player.cpp",
       {"platform/script.hpp", "platform/scene.hpp", "platform/log.hpp", "progress/progress_table.hpp",
        "platform/engine.hpp", "backends/sqlite/sqlite_store.hpp", "app/game.hpp", "<sqlite3.h>", "<glm/glm.hpp>"}},
      {"app/game.cpp", {"platform/engine.hpp", "backends/bullet/bullet_physics.hpp", "round/ball_player.hpp"}},
      {"text/strings.cpp", {}},
  };
  std::vector<std::string> broken = brokenRules(files);
  // Findings come in the order each file lists its includes, so they are sorted to match the list
  // below: gl_renderer.cpp names platform/engine.hpp before menu/x.hpp, yet menu/x.hpp is expected
  // first.
  std::sort(broken.begin(), broken.end());
  // The whole list is compared, so the allowed includes are tested too: "<epoxy/gl.h>" in a
  // backend, or platform/log.hpp in game code, which is in the face through script_host.hpp, must
  // add no line.
  const std::vector<std::string> expected = {
      "backends/gl/gl_renderer.cpp includes menu/x.hpp: the engine knows no game room",
      "backends/gl/gl_renderer.cpp includes platform/engine.hpp: a backend is handed its frame, not the engine",
      "platform/engine.hpp includes <SDL.h>: SDL, GL, Bullet, SQLite and stb belong to the backends",
      "platform/engine.hpp includes backends/gl/gl_renderer.hpp: the core knows no backend",
      "platform/scene.cpp includes round/ball_player.hpp: the engine knows no game room",
      "round/ball_player.cpp includes <sqlite3.h>: SDL, GL, Bullet, SQLite and stb belong to the backends",
      "round/ball_player.cpp includes app/game.hpp: only the program uses app/",
      "round/ball_player.cpp includes backends/sqlite/sqlite_store.hpp: game code knows no backend",
      "round/ball_player.cpp includes platform/engine.hpp: game code sees the engine through its face only",
      "text/strings.cpp: src/text/ is a room the include rules do not know",
  };
  EXPECT_EQ(broken, expected);
}

TEST(IncludeRules, TheSourceTreeKeepsThem) {
  const IncludeMap files = scanSources(fs::path(STARLANE_SOURCE_DIR) / "src");
  // The scan must have seen the rooms it rules on, or it proves nothing.
  std::set<std::string> rooms;
  for (const auto& [file, includes] : files) rooms.insert(roomOf(file));
  for (const char* room : {"platform", "backends", "progress", "menu", "round", "app"})
    EXPECT_TRUE(rooms.count(room)) << room;
  // Fatal on purpose, because at() on the next line throws when the key is missing. The non-empty
  // check then shows that the pattern really finds includes in a real file.
  ASSERT_TRUE(files.count("round/ball_player.cpp"));
  EXPECT_FALSE(files.at("round/ball_player.cpp").empty());
  EXPECT_TRUE(faceOf(files).count("platform/store/settings_store.hpp"))
      << "the face reaches what script_host.hpp brings";

  const std::vector<std::string> broken = brokenRules(files);
  std::string all;
  // Joins the findings so that one failed run shows them all.
  for (const std::string& b : broken) all += "\n  " + b;
  EXPECT_TRUE(broken.empty()) << broken.size() << " include rule(s) broken:" << all;
}

}  // namespace
