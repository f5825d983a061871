#include "platform/scene_loader.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/assets/asset_reader.hpp"
#include "platform/errors.hpp"
#include "platform/json_number.hpp"
#include "platform/render/palette.hpp"

using nlohmann::json;

// A template file as last read, and what was made of it.
struct TemplateCache::Store {
  struct ParamDecl {
    std::string name;
    std::string type;
    const json* byDefault = nullptr;  // in the file's parsed text
  };
  // A template's parameters as declared, checked once per text of the file.
  struct Declaration {
    std::vector<ParamDecl> params;  // in name order
    std::set<std::string> names;
  };
  struct File {
    std::string text;
    json doc;
    std::optional<Declaration> declaration;
    std::optional<AssetStamp> stamp;  // as it was just before the last read
    bool settled = false;             // unchanged for a while before that read
  };
  // A template with one set of parameter values filled in and the templates under it merged.
  struct Made {
    json base;
    std::vector<std::string> uses;  // the template files it was made from
  };
  std::map<std::string, File> files;  // by template name
  std::map<std::string, Made> made;   // by template name and parameter values

  // A file read with a text other than before: what was made from the old one goes.
  void replace(const std::string& name, std::string text, json doc) {
    File& f = files[name];
    f.text = std::move(text);
    f.doc = std::move(doc);
    f.declaration.reset();
    std::erase_if(made, [&](const auto& m) {
      return std::find(m.second.uses.begin(), m.second.uses.end(), name) != m.second.uses.end();
    });
  }
};

TemplateCache::TemplateCache() : store_(std::make_unique<Store>()) {}
TemplateCache::~TemplateCache() = default;
TemplateCache::TemplateCache(TemplateCache&&) noexcept = default;
TemplateCache& TemplateCache::operator=(TemplateCache&&) noexcept = default;

namespace {

constexpr int kMaxDepth = 64;
// A template file untouched this long before it was read is known again by its stamp, unread.
constexpr int64_t kSettledNs = 2'000'000'000;
constexpr size_t kMaxObjects = 100000;
// JSON nesting allowed in any file: far above what objects and templates need, far below where
// copying and merging the parsed tree (which recurse) would run out of stack.
constexpr int kMaxJsonNesting = 512;

// A key against a word: the length first, then the characters, compared in place (the library's
// comparison is a call of its own for every key of every object).
template <size_t N>
inline bool is(std::string_view k, const char (&word)[N]) {
  return k.size() == N - 1 && std::memcmp(k.data(), word, N - 1) == 0;
}

// Whether a template declares a parameter: it has a few, looked through in place.
bool declares(const std::set<std::string>& names, std::string_view k) {
  for (const std::string& n : names)
    if (n.size() == k.size() && std::memcmp(n.data(), k.data(), k.size()) == 0) return true;
  return false;
}

// The keys an object (or a template instance) may carry; on an instance any other key names a
// parameter of its template.
bool isObjectKey(std::string_view k) {
  // By length first: every instance's keys come through here.
  switch (k.size()) {
    case 2: return is(k, "ui");
    case 3: return is(k, "tag");
    case 4: return is(k, "name") || is(k, "body");
    case 5: return is(k, "scale") || is(k, "sound");
    case 6: return is(k, "active") || is(k, "camera");
    case 7: return is(k, "scripts") || is(k, "comment");
    case 8:
      return is(k, "position") || is(k, "rotation") || is(k, "renderer") || is(k, "collider") || is(k, "children") ||
             is(k, "template");
    case 9: return is(k, "overrides");
    default: return false;
  }
}

// A parameter name: a lower-case letter, then letters, digits or '_'. "{Name}" in a template is
// the value with its first letter raised, so a name must not start in upper case.
bool isParamName(const std::string& n) {
  if (n.empty() || n.size() > 64 || !std::islower(static_cast<unsigned char>(n[0]))) return false;
  for (const char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Why a text is not usable JSON.
struct JsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The characters of a text as the parser reads them: a pointer of this file's own type, so that
// the lexer reading them is this file's alone and may read its numbers its own way (below): with
// readJsonDouble, where nlohmann's lexer calls strtod.
struct TextCursor {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at = nullptr;
  const char& operator*() const { return *at; }
  TextCursor& operator++() {
    ++at;
    return *this;
  }
  TextCursor operator++(int) {
    TextCursor before = *this;
    ++at;
    return before;
  }
  bool operator==(const TextCursor&) const = default;
};
using TextInput = nlohmann::detail::iterator_input_adapter<TextCursor>;

}  // namespace

template <>
__attribute__((nonnull(2))) void nlohmann::detail::lexer<json, TextInput>::strtof(double& f, const char* str,
                                                                                  char** endptr) noexcept {
  readJsonDouble(f, str, endptr);
}

namespace {

// Builds the parsed tree as nlohmann's own builder does, stopping at an object or array nested
// deeper than the limit, so that the depth is checked in the same pass as the parse. An array is
// given room for four values when it opens: most are positions, sizes and colours, which then
// take one allocation instead of three.
class JsonTreeBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  JsonTreeBuilder(json& root, int limit) : root_(root), limit_(limit) {}
  bool null() {
    value(nullptr);
    return true;
  }
  bool boolean(bool v) {
    value(v);
    return true;
  }
  bool number_integer(number_integer_t v) {
    value(v);
    return true;
  }
  bool number_unsigned(number_unsigned_t v) {
    value(v);
    return true;
  }
  bool number_float(number_float_t v, const string_t&) {
    value(v);
    return true;
  }
  bool string(string_t& v) {
    value(v);
    return true;
  }
  bool binary(binary_t& v) {
    value(std::move(v));
    return true;
  }
  bool start_object(std::size_t) {
    if (!deeper()) return false;
    open_.push_back(value(json::value_t::object));
    return true;
  }
  bool key(string_t& k) {
    element_ = &open_.back()->get_ref<json::object_t&>()[k];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (!deeper()) return false;
    json* a = value(json::value_t::array);
    a->get_ref<json::array_t&>().reserve(4);
    open_.push_back(a);
    return true;
  }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }
  bool tooDeep() const { return tooDeep_; }

 private:
  template <class V>
  json* value(V&& v) {
    if (open_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& up = *open_.back();
    if (up.is_array()) return &up.get_ref<json::array_t&>().emplace_back(std::forward<V>(v));
    *element_ = json(std::forward<V>(v));
    return element_;
  }
  bool deeper() {
    tooDeep_ = int(open_.size()) >= limit_;
    return !tooDeep_;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  json& root_;
  std::vector<json*> open_;
  json* element_ = nullptr;
  int limit_ = 0;
  bool tooDeep_ = false;
};

// Parses JSON text; a nesting too deep or a number out of range is a parse failure as well.
json parseChecked(const std::string& text) {
  json doc;
  JsonTreeBuilder tree(doc, kMaxJsonNesting);
  bool parsed = false;
  try {
    const TextCursor first{text.data()}, last{text.data() + text.size()};
    nlohmann::detail::parser<json, TextInput> parser(TextInput(first, last));
    parsed = parser.sax_parse(&tree);
  } catch (const json::exception& e) {
    throw JsonError(e.what());
  }
  if (tree.tooDeep()) throw JsonError("nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  if (!parsed) throw JsonError("not a JSON text");
  return doc;
}

// Every file the loader takes comes through the asset reader, which refuses special files, links
// out of the folder and oversized files.
std::string readFile(const AssetReader& assets, const std::string& relPath, const std::string& what) {
  try {
    return assets.read(relPath);
  } catch (const AssetError& e) {
    throw LoadError(what + ": " + e.what());
  }
}

json parseJson(const std::string& text, const std::string& file) {
  try {
    return parseChecked(text);
  } catch (const JsonError& e) {
    throw LoadError(file + ": not valid JSON: " + e.what());
  }
}

// Empties a parsed tree depth first, children before their parent. nlohmann's own destructor
// moves every value of a tree onto a list of its own and off again before freeing it, to keep its
// recursion bounded; a tree parsed here is nested no deeper than kMaxJsonNesting, so plain recursion
// is safe, and a scene's tree goes in two thirds of the instructions.
void release(json& node) {
  if (node.is_object()) {
    json::object_t& members = node.get_ref<json::object_t&>();
    for (auto& member : members)
      if (member.second.is_structured()) release(member.second);
    members.clear();
  } else if (node.is_array()) {
    json::array_t& values = node.get_ref<json::array_t&>();
    for (json& v : values)
      if (v.is_structured()) release(v);
    values.clear();
  }
}

// A scene file's parsed tree, released as above when the load is done with it.
struct ParsedTree {
  json doc;
  explicit ParsedTree(json parsed) : doc(std::move(parsed)) {}
  ParsedTree(const ParsedTree&) = delete;
  ParsedTree& operator=(const ParsedTree&) = delete;
  ~ParsedTree() { release(doc); }
};

struct PendingRef {
  ObjectRef* slot = nullptr;  // script field to fill
  Script* script = nullptr;
  ObjectRef owner;  // object carrying the field (for relative paths)
  json value;
  std::string where;  // error location
  std::string objPath;
};

struct PendingButton {
  ObjectRef owner;
  json value;
  std::string where;
  std::string objPath;
};

// A JSON path: a text, or a path and one step more, joined only when an error names it. It refers
// to what it is made from, so it lives no longer than the call it is made for.
class Where {
 public:
  Where(const std::string& text) : text_(text) {}
  Where(const char* text) : text_(text) {}
  Where(const Where& up, std::string_view step, std::string_view key = {}) : up_(&up), step_(step), key_(key) {}
  Where(const Where& up, size_t index) : up_(&up), index_(index) {}
  std::string str() const {
    if (!up_) return std::string(text_);
    std::string s = up_->str();
    if (index_ != kNoIndex) return s + "/" + std::to_string(index_);
    s += step_;
    s += key_;
    return s;
  }

 private:
  static constexpr size_t kNoIndex = size_t(-1);
  std::string_view text_;
  const Where* up_ = nullptr;
  std::string_view step_, key_;
  size_t index_ = kNoIndex;
};

class Loader {
 public:
  Loader(const ScriptRegistry& reg, const AssetReader& assets, std::string file, TemplateCache::Store& cache)
      : reg_(reg), assets_(assets), file_(std::move(file)), cache_(cache) {}

  std::unique_ptr<Scene> load(const json& doc) {
    scene_ = std::make_unique<Scene>();
    scene_->file = file_;
    if (!doc.is_object()) fail("", "", "the scene must be a JSON object");
    for (auto& [k, v] : doc.items()) {
      if (is(k, "name")) {
        if (!v.is_string()) fail("", "/name", "expected a string");
        scene_->name = v.get<std::string>();
      } else if (is(k, "objects")) {
        if (!v.is_array()) fail("", "/objects", "expected an array of objects");
      } else if (is(k, "comment")) {
      } else if (is(k, "look")) {
        look(v);
      } else if (const SectionReader* read = reg_.sectionReader(k)) {
        try {
          scene_->sections[k] = (*read)(v);
        } catch (const SectionError& e) {
          fail("", "/" + k + e.where, e.what());
        }
      } else {
        fail("", "/" + k, "unknown key '" + k + "'");
      }
    }
    if (doc.contains("objects")) {
      const json& objs = doc["objects"];
      for (size_t i = 0; i < objs.size(); ++i) build(objs[i], {}, "/objects/" + std::to_string(i), 0, false);
    }
    resolve();
    return std::move(scene_);
  }

 private:
  void look(const json& v) {
    requireObject(v, "", "/look");
    SceneLook& l = scene_->look;
    bool fogSet = false;
    for (auto& [k, x] : v.items()) {
      const std::string w = "/look/" + k;
      if (is(k, "zenith")) l.zenith = opaqueColor(x, w);
      else if (is(k, "horizon")) l.horizon = opaqueColor(x, w);
      else if (is(k, "below")) l.below = opaqueColor(x, w);
      else if (is(k, "fog")) l.fog = opaqueColor(x, w), fogSet = true;
      else if (is(k, "sun")) l.sun = opaqueColor(x, w);
      else if (is(k, "ambientUp")) l.ambientUp = opaqueColor(x, w);
      else if (is(k, "ambientDown")) l.ambientDown = opaqueColor(x, w);
      else if (is(k, "shadow")) l.shadow = opaqueColor(x, w);
      else if (is(k, "floorY")) l.floorY = num(x, "", w), l.hasFloor = true;
      else if (is(k, "sunDirection")) {
        const glm::vec3 d = vec3(x, "", w);
        const float len = glm::length(d);
        if (!(len > 1e-6f) || d.y / len < 0.1f)
          fail("", w, "the sun must stand above the horizon (y above 0.1 of the length)");
        l.sunDirection = d / len;
      } else if (is(k, "materials")) {
        requireObject(x, "", w);
        for (auto& [name, c] : x.items()) {
          const auto& known = SceneLook::kMaterials;
          auto it = std::find(known.begin(), known.end(), name);
          if (it == known.end())
            fail("", Where(w, "/", name), "'" + name + "' is not a scenery material a look may recolour");
          l.materials.push_back({*it, opaqueColor(c, Where(w, "/", name))});
        }
      } else {
        fail("", w, "unknown key '" + k + "'");
      }
    }
    // The fog fades things into the horizon unless told otherwise, so that far objects meet the sky.
    if (!fogSet) l.fog = l.horizon;
  }
  glm::vec3 opaqueColor(const json& v, const Where& w) const {
    const glm::vec4 c = color(v, "", w);
    for (int i = 0; i < 4; ++i)
      if (c[i] < 0.0f || c[i] > 1.0f) fail("", w, "colour channels must lie between 0 and 1");
    if (c.a < 1.0f) fail("", w, "expected an opaque colour");
    return glm::vec3(c);
  }

  const ScriptRegistry& reg_;
  const AssetReader& assets_;
  std::string file_;
  std::unique_ptr<Scene> scene_;
  std::vector<PendingRef> refs_;
  std::vector<PendingButton> buttons_;
  std::map<std::string, ObjectRef> templates_;  // template roots by reference (name and parameters)
  TemplateCache::Store& cache_;                 // template files and what was made of them
  std::set<std::string> readThisLoad_;          // template files read by this load
  TemplateCache::Store::File* lastFile_ = nullptr;
  std::string lastFileName_;
  const TemplateCache::Store::Made* lastMade_ = nullptr;
  std::string lastMadeKey_;
  std::string keyScratch_;  // templateBase's key of the instance at hand
  // Descendants of the instances being built that their overrides patch, with the patch, in order.
  std::vector<std::pair<const json*, const json*>> deferred_;
  std::set<std::string> loadingTemplates_;  // templates being merged, innermost last
  std::set<std::string> buildingRoots_;     // template roots being built

  [[noreturn]] void fail(const std::string& objPath, const Where& where, const std::string& msg) const {
    std::string s = file_;
    if (!objPath.empty()) s += ": object '" + objPath + "'";
    if (const std::string w = where.str(); !w.empty()) s += " (" + w + ")";
    s += ": " + msg;
    throw LoadError(s);
  }

  // ---- values ----
  float num(const json& v, const std::string& op, const Where& w) const {
    if (!v.is_number()) fail(op, w, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e30) fail(op, w, "number out of range");
    return static_cast<float>(d);
  }
  glm::vec2 vec2(const json& v, const std::string& op, const Where& w) const {
    if (!v.is_array() || v.size() != 2) fail(op, w, "expected [x, y]");
    return {num(v[0], op, Where(w, "/0")), num(v[1], op, Where(w, "/1"))};
  }
  glm::vec3 vec3(const json& v, const std::string& op, const Where& w) const {
    if (v.is_number()) {
      const float f = num(v, op, w);
      return {f, f, f};
    }
    if (!v.is_array() || v.size() != 3) fail(op, w, "expected [x, y, z]");
    return {num(v[0], op, Where(w, "/0")), num(v[1], op, Where(w, "/1")), num(v[2], op, Where(w, "/2"))};
  }
  glm::vec4 color(const json& v, const std::string& op, const Where& w) const {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
        fail(op, w, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
      auto hex = [&](size_t i) {
        int x = 0;
        for (size_t k = i; k < i + 2; ++k) {
          const char c = s[k];
          x *= 16;
          if (c >= '0' && c <= '9') x += c - '0';
          else if (c >= 'a' && c <= 'f') x += c - 'a' + 10;
          else if (c >= 'A' && c <= 'F') x += c - 'A' + 10;
          else fail(op, w, "bad hex digit in colour");
        }
        return x / 255.0f;
      };
      return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    }
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) fail(op, w, "expected a colour");
    return {num(v[0], op, w), num(v[1], op, w), num(v[2], op, w), v.size() == 4 ? num(v[3], op, w) : 1.0f};
  }
  bool boolean(const json& v, const std::string& op, const Where& w) const {
    if (!v.is_boolean()) fail(op, w, "expected true or false");
    return v.get<bool>();
  }
  std::string str(const json& v, const std::string& op, const Where& w) const {
    if (!v.is_string()) fail(op, w, "expected a string");
    return v.get<std::string>();
  }
  void requireObject(const json& v, const std::string& op, const Where& w) const {
    if (!v.is_object()) fail(op, w, "expected an object");
  }
  static glm::quat euler(glm::vec3 deg) {
    // Yaw about up, then pitch about right, then roll about forward.
    return glm::angleAxis(glm::radians(deg.y), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(deg.x), glm::vec3(1, 0, 0)) *
           glm::angleAxis(glm::radians(deg.z), glm::vec3(0, 0, 1));
  }

  // ---- templates ----
  // A template file, parsed. A round places the same few templates many times, and rounds share
  // them: each file is read once per load, and parsed again only when its text has changed.
  const json& templateJson(const std::string& name, const std::string& op, const Where& w) {
    return templateFile(name, op, w).doc;
  }

  // Instances of one template come in runs: the last file found is asked first.
  TemplateCache::Store::File& templateFile(const std::string& name, const std::string& op, const Where& w) {
    if (lastFile_ && lastFileName_ == name) return *lastFile_;
    lastFile_ = &readTemplateFile(name, op, w);
    lastFileName_ = name;
    return *lastFile_;
  }

  TemplateCache::Store::File& readTemplateFile(const std::string& name, const std::string& op, const Where& w) {
    if (readThisLoad_.count(name)) return cache_.files.at(name);  // its name was checked then
    if (!isSafeName(name)) fail(op, w, "template name '" + name + "' is not a plain name");
    const std::string path = "templates/" + name + ".json";
    // Stamped before the read: a change while it is read shows in the next stamp.
    const std::optional<AssetStamp> stamp = assets_.stamp(path);
    auto it = cache_.files.find(name);
    if (it != cache_.files.end() && stamp && it->second.settled && it->second.stamp == stamp) {
      readThisLoad_.insert(name);
      return it->second;
    }
    const auto readAt = std::chrono::system_clock::now().time_since_epoch();
    std::string text;
    try {
      text = readFile(assets_, path, "template '" + name + "'");
    } catch (const LoadError& e) {
      fail(op, w, e.what());
    }
    if (it == cache_.files.end() || it->second.text != text) {
      json doc;
      try {
        doc = parseChecked(text);
      } catch (const JsonError& e) {
        fail(op, w, "template '" + name + "' is not valid JSON: " + e.what());
      }
      cache_.replace(name, std::move(text), std::move(doc));
    }
    TemplateCache::Store::File& f = cache_.files.at(name);
    f.stamp = stamp;
    // A file changed within the same clock tick as it was read could keep its size and times:
    // only one left alone for a while before it was read may be known by its stamp alone.
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt).count() - kSettledNs;
    f.settled = stamp && stamp->modifiedNs < before && stamp->changedNs < before;
    readThisLoad_.insert(name);
    return f;
  }

  // ---- template parameters ----
  // A template may declare "params": {"colour": {"type": "colour"}, "speed": {"type": "number",
  // "default": 4}}. An instance gives them as plain keys ({"template": "wall_block", "colour":
  // "red"}); in the template, a string "{speed}" becomes the value itself, "{colour}" inside a
  // longer string ("{colour}Gate") is replaced by it, and "{Colour}" is the value with its first
  // letter raised (tags are "Red" where materials are "red"). A parameter without a default must
  // be given.
  // `what` names the value in an error; it is only put together when there is one.
  template <class What>
  void checkParamValue(const json& v, const std::string& type, const What& what, const std::string& op,
                       const Where& w) const {
    if (is(type, "number")) {
      if (!v.is_number()) fail(op, w, what() + ": expected a number");
      num(v, op, w);
      return;
    }
    if (is(type, "integer")) {
      if (!v.is_number_integer() || !registry_detail::int32Of(v)) fail(op, w, what() + ": expected a whole number");
      return;
    }
    if (!v.is_string()) fail(op, w, what() + ": expected a string");
    const std::string& s = v.get_ref<const std::string&>();
    if (is(type, "string")) {
      if (s.empty()) fail(op, w, what() + ": expected a non-empty string");
      return;
    }
    if (std::find(palette::kColorNames.begin(), palette::kColorNames.end(), s) == palette::kColorNames.end()) {
      std::string names;
      for (const auto c : palette::kColorNames) names += (names.empty() ? "" : ", ") + std::string(c);
      fail(op, w, what() + ": '" + s + "' is not a colour (" + names + ")");
    }
  }

  using ParamDecl = TemplateCache::Store::ParamDecl;
  using Declaration = TemplateCache::Store::Declaration;

  const Declaration& declaration(const json& raw, const std::string& name, const std::string& op, const Where& w) {
    std::optional<Declaration>& known = templateFile(name, op, w).declaration;
    if (known) return *known;
    Declaration out;
    if (raw.contains("params")) {
      const json& decl = raw["params"];
      const std::string tw = "templates/" + name + ".json (/params)";
      if (!decl.is_object()) fail(op, w, tw + ": expected an object of parameters");
      for (auto& [p, d] : decl.items()) {
        const std::string pw = tw.substr(0, tw.size() - 1) + "/" + p + ")";
        if (!isParamName(p) || isObjectKey(p))
          fail(op, w, pw + ": '" + p + "' cannot name a parameter (a lower-case word that is not an object key)");
        if (!d.is_object()) fail(op, w, pw + ": expected {\"type\": ...}");
        for (auto& [dk, dv] : d.items())
          if (dk != "type" && dk != "default" && dk != "comment") fail(op, w, pw + ": unknown key '" + dk + "'");
        const std::string type = d.contains("type") && d["type"].is_string() ? d["type"].get<std::string>() : "";
        if (type != "colour" && type != "string" && type != "number" && type != "integer")
          fail(op, w, pw + ": 'type' must be \"colour\", \"string\", \"number\" or \"integer\"");
        const auto def = d.find("default");
        out.params.push_back({p, type, def == d.end() ? nullptr : &*def});
        out.names.insert(p);
      }
    }
    return known.emplace(std::move(out));
  }

  // The template an instance names, with the declared parameters' values from the instance (or
  // their defaults) filled in and the template it is built on, if any, merged under it. A round
  // places a template with the same few sets of values many times: each set is made once and read
  // by reference. `declared` gets the parameters' names.
  using Made = TemplateCache::Store::Made;
  const Made& templateBase(const json& inst, const std::string& name, const std::string& op, const Where& w, int depth,
                           const std::set<std::string>*& declared) {
    if (loadingTemplates_.count(name)) fail(op, w, "template '" + name + "' includes itself");
    if (depth > kMaxDepth) fail(op, w, "templates nested too deep");
    const json& raw = templateJson(name, op, Where(w, "/template"));
    if (!raw.is_object()) fail(op, w, "template '" + name + "' must be a JSON object");
    const Declaration& decl = declaration(raw, name, op, w);
    declared = &decl.names;
    // Made in a buffer kept across instances, so that finding a base already made allocates nothing.
    std::string& key = keyScratch_;
    key.assign(name);
    for (const ParamDecl& p : decl.params) {
      const auto what = [&] { return "parameter '" + p.name + "' of template '" + name + "'"; };
      const json* v = nullptr;
      if (const auto given = inst.find(p.name); given != inst.end()) {
        checkParamValue(*given, p.type, what, op, Where(w, "/", p.name));
        v = &*given;
      } else if (p.byDefault) {
        checkParamValue(
            *p.byDefault, p.type, [&] { return "the default of " + what(); }, op, w);
        v = p.byDefault;
      } else {
        fail(op, w, "template '" + name + "' needs the parameter '" + p.name + "'");
      }
      key += '\n';
      key += p.name;
      key += '=';
      // A string goes in with its length, not escaped by dump(): the key stays unambiguous.
      if (v->is_string()) {
        const std::string& text = v->get_ref<const std::string&>();
        key += std::to_string(text.size());
        key += '"';
        key += text;
      } else {
        key += v->dump();
      }
    }
    for (auto& [k, v] : inst.items()) {
      if (isObjectKey(k) || declares(decl.names, k)) continue;
      std::string takes;
      for (const auto& p : decl.names) takes += (takes.empty() ? "" : ", ") + p;
      fail(op, Where(w, "/", k),
           "template '" + name + "' has no parameter '" + k + "'" +
               (takes.empty() ? std::string(" (it takes none)") : " (it takes: " + takes + ")"));
    }
    if (lastMade_ && lastMadeKey_ == key) return *lastMade_;
    if (auto it = cache_.made.find(key); it != cache_.made.end()) {
      // Made by an earlier load: good while the files under it read as they did then.
      const std::vector<std::string> unread = [&] {
        std::vector<std::string> out;
        for (const std::string& u : it->second.uses)
          if (!readThisLoad_.count(u)) out.push_back(u);
        return out;
      }();
      for (const std::string& u : unread) templateJson(u, op, Where(w, "/template"));
      if (it = cache_.made.find(key); it != cache_.made.end()) return remember(it->first, it->second);
    }
    std::string ownKey = key;  // the merge below makes the keys of the templates under this one there
    Made made;
    made.uses.push_back(name);
    json base = raw;
    base.erase("params");
    if (!decl.params.empty()) {
      std::map<std::string, json> values;
      for (const ParamDecl& p : decl.params) {
        const auto given = inst.find(p.name);
        values[p.name] = given != inst.end() ? *given : *p.byDefault;
      }
      substitute(base, values, name, op, w);
    }
    if (base.contains("template")) {
      loadingTemplates_.insert(name);
      base = merged(base, op, w, depth + 1, &made.uses);
      loadingTemplates_.erase(name);
    }
    made.base = std::move(base);
    const auto it = cache_.made.insert_or_assign(std::move(ownKey), std::move(made)).first;
    return remember(it->first, it->second);
  }

  // The last template base handed out: read by this load, so it stays as it is until the load ends.
  const Made& remember(const std::string& key, const Made& made) {
    lastMadeKey_ = key;
    lastMade_ = &made;
    return made;
  }

  // Replaces "{param}" in every string of a template but its comments.
  void substitute(json& node, const std::map<std::string, json>& values, const std::string& name, const std::string& op,
                  const Where& w) const {
    if (node.is_object()) {
      for (auto& [k, v] : node.items())
        if (k != "comment") substitute(v, values, name, op, w);
      return;
    }
    if (node.is_array()) {
      for (auto& v : node) substitute(v, values, name, op, w);
      return;
    }
    if (!node.is_string() || node.get_ref<const std::string&>().find('{') == std::string::npos) return;
    const std::string s = node.get<std::string>();
    std::string out;
    size_t pos = 0;
    while (pos < s.size()) {
      const size_t open = s.find('{', pos);
      const size_t close = open == std::string::npos ? std::string::npos : s.find('}', open);
      if (close == std::string::npos) break;
      std::string key = s.substr(open + 1, close - open - 1);
      bool raise = false;
      if (!key.empty() && std::isupper(static_cast<unsigned char>(key[0]))) {
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        raise = true;
      }
      if (!isParamName(key)) {  // not a placeholder: a brace in plain text
        out += s.substr(pos, open + 1 - pos);
        pos = open + 1;
        continue;
      }
      const auto it = values.find(key);
      if (it == values.end())
        fail(op, w,
             "template '" + name + "' uses '" + s.substr(open, close - open + 1) +
                 "', which is not one of its parameters");
      if (raise && !it->second.is_string())
        fail(op, w, "template '" + name + "' raises '" + s.substr(open, close - open + 1) + "', which is not a word");
      if (open == 0 && close + 1 == s.size() && !raise) {  // the whole string: the value with its type
        node = it->second;
        return;
      }
      std::string v = it->second.is_string() ? it->second.get<std::string>() : it->second.dump();
      if (raise && !v.empty()) v[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      out += s.substr(pos, open - pos) + v;
      pos = close + 1;
    }
    out += s.substr(std::min(pos, s.size()));
    node = out;
  }

  // Merges an instance's parameters and overrides onto its template's object.
  // `uses` gets the template files it was made from.
  json merged(const json& inst, const std::string& op, const Where& w, int depth,
              std::vector<std::string>* uses = nullptr) {
    const std::string name = str(inst["template"], op, Where(w, "/template"));
    const std::set<std::string>* params = nullptr;
    const Made& made = templateBase(inst, name, op, w, depth, params);
    if (uses) uses->insert(uses->end(), made.uses.begin(), made.uses.end());
    json base = made.base;
    overlay(base, inst, *params, op, w);
    return base;
  }

  // Whether an instance only sets whole values over its template's (no scripts, children or
  // overrides to merge, no object to patch): then it is built from the two as they stand.
  static bool replacesOnly(const json& inst, const json& base, const std::set<std::string>& params) {
    for (auto& [k, v] : inst.items()) {
      if (is(k, "template") || declares(params, k)) continue;
      if (is(k, "scripts") || is(k, "children") || is(k, "overrides")) return false;
      if (v.is_object()) {
        const auto b = base.find(k);
        if (b != base.end() && b->is_object()) return false;
      }
    }
    return true;
  }

  // `withOverrides` false leaves the instance's overrides to the caller.
  void overlay(json& base, const json& inst, const std::set<std::string>& params, const std::string& op, const Where& w,
               bool withOverrides = true) {
    for (auto& [k, v] : inst.items()) {
      if (is(k, "template") || declares(params, k)) continue;
      if (is(k, "scripts")) {
        if (!v.is_array()) fail(op, Where(w, "/scripts"), "expected an array");
        json& bs = base["scripts"];
        if (!bs.is_array()) bs = json::array();
        for (const auto& s : v) {
          bool done = false;
          if (s.is_object() && s.contains("type"))
            for (auto& b : bs)
              if (b.is_object() && b.contains("type") && b["type"] == s["type"]) {
                if (s.contains("fields")) {
                  if (!b.contains("fields")) b["fields"] = json::object();
                  if (s["fields"].is_object() && b["fields"].is_object())
                    for (auto& [fk, fv] : s["fields"].items()) b["fields"][fk] = fv;
                  else b["fields"] = s["fields"];
                }
                done = true;
                break;
              }
          if (!done) bs.push_back(s);
        }
      } else if (is(k, "children")) {
        if (!v.is_array()) fail(op, Where(w, "/children"), "expected an array");
        json& bc = base["children"];
        if (!bc.is_array()) bc = json::array();
        for (const auto& c : v) bc.push_back(c);
      } else if (is(k, "overrides")) {
        if (withOverrides) overrideDescendants(base, v, op, Where(w, "/overrides"));
      } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
        base[k].merge_patch(v);
      } else {
        base[k] = v;
      }
    }
  }

  // "overrides": {"Menu/Restart": {...}} patches a named descendant of the template the way an
  // instance patches its root (objects merged, other values replaced), so one template serves
  // scenes that differ deep inside it (a restart button naming its own scene).
  void overrideDescendants(json& base, const json& v, const std::string& op, const Where& w) {
    if (!v.is_object()) fail(op, w, "expected an object of name paths");
    for (auto& [path, patch] : v.items()) {
      const Where pw(w, "/", path);
      if (!patch.is_object()) fail(op, pw, "expected an object");
      // The tree is this instance's own copy: what the walk finds may be patched.
      json* cur = const_cast<json*>(descendant(base, path, false));
      if (!cur) fail(op, pw, "the template has no child '" + path + "'");
      patchObject(*cur, patch);
    }
  }

  // The descendant an override path names: its first part the first child so named, and so on
  // down; null if there is none, or, with `plainOnly`, if the way passes through an instance of a
  // template (its children are merged with its template's when it is built, not read in place).
  static const json* descendant(const json& root, const std::string& path, bool plainOnly) {
    const json* cur = &root;
    size_t start = 0;
    while (start <= path.size()) {
      if (plainOnly && cur != &root && cur->contains("template")) return nullptr;
      const size_t slash = path.find('/', start);
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      const json* next = nullptr;
      if (const auto kids = cur->find("children"); kids != cur->end() && kids->is_array())
        for (const json& c : *kids)
          if (c.is_object() && c.contains("name") && c["name"] == part) {
            next = &c;
            break;
          }
      if (!next) return nullptr;
      cur = next;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return cur;
  }

  // An override onto the object it names, the way an instance patches its root: objects merged,
  // other values replaced.
  static void patchObject(json& node, const json& patch) {
    for (auto& [pk, pv] : patch.items()) {
      if (pv.is_object() && node.contains(pk) && node[pk].is_object()) node[pk].merge_patch(pv);
      else node[pk] = pv;
    }
  }

  // The overrides of an instance that need no copy of its template's children: the descendant each
  // path names and its patch, in order, when every path names a descendant reached through plain
  // objects, none of them below another (that one's copy would hold the other), and no patch
  // changes what names a descendant or what it is made from (its name, children or template), so
  // that patching each one as it is built, on a copy of it alone, gives what patching a copy of the
  // whole template would. False if the instance's overrides are not so.
  bool deferredOverrides(const json& inst, const json& base, std::vector<std::pair<const json*, const json*>>& out) {
    const auto ov = inst.find("overrides");
    if (ov == inst.end()) return true;
    if (!ov->is_object()) return false;
    for (const auto& [path, patch] : ov->items()) {
      if (!patch.is_object()) return false;
      for (const auto& [other, unused] : ov->items())
        if (other.size() > path.size() && other.compare(0, path.size(), path) == 0 && other[path.size()] == '/')
          return false;
      for (const auto& [pk, pv] : patch.items())
        if (is(pk, "name") || is(pk, "children") || is(pk, "template") || is(pk, "overrides")) return false;
      const json* node = descendant(base, path, true);
      if (!node || node == &base) return false;
      out.emplace_back(node, &patch);
    }
    return true;
  }

  // The hidden root built for a template reference ({"template": name, params...}): one per
  // template and set of parameter values, shared by every field naming it.
  ObjectRef templateRoot(const json& ref, const std::string& op, const Where& w) {
    const std::string name = str(ref["template"], op, Where(w, "/template"));
    for (auto& [k, v] : ref.items())
      if (k != "template" && isObjectKey(k))
        fail(op, Where(w, "/", k), "a template reference takes parameters only, not '" + k + "'");
    const std::string key = ref.dump();
    auto it = templates_.find(key);
    if (it != templates_.end()) return it->second;
    if (buildingRoots_.count(name)) fail(op, w, "template '" + name + "' refers to itself");
    buildingRoots_.insert(name);
    const json t = merged(ref, op, w, 0);
    ObjectRef r = build(t, {}, "templates/" + name + ".json", 0, true);
    buildingRoots_.erase(name);
    templates_[key] = r;
    return r;
  }

  // ---- objects ----
  // An object's keys and values in key order: its own, or an instance's over its template's.
  struct Entries {
    std::vector<std::pair<const std::string*, const json*>> items;
    const json* find(std::string_view k) const {
      for (const auto& [key, v] : items)
        if (*key == k) return v;
      return nullptr;
    }
  };

  static void entriesOf(const json& base, const json* inst, const std::set<std::string>* params, Entries& out) {
    const auto& bm = base.get_ref<const json::object_t&>();
    out.items.reserve(bm.size() + (inst ? inst->size() : 0));
    if (!inst) {
      for (const auto& [k, v] : bm) out.items.emplace_back(&k, &v);
      return;
    }
    const auto& im = inst->get_ref<const json::object_t&>();
    auto b = bm.begin();
    auto i = im.begin();
    while (b != bm.end() || i != im.end()) {
      if (i != im.end() && (is(i->first, "template") || declares(*params, i->first))) {
        ++i;
        continue;
      }
      if (i == im.end() || (b != bm.end() && b->first < i->first)) {
        out.items.emplace_back(&b->first, &b->second);
        ++b;
        continue;
      }
      if (b != bm.end() && b->first == i->first) ++b;
      out.items.emplace_back(&i->first, &i->second);
      ++i;
    }
  }

  static bool skipsKey(std::string_view k) {
    return is(k, "name") || is(k, "template") || is(k, "children") || is(k, "scripts") || is(k, "comment");
  }

  // One of an object's own keys (not its name, children or scripts) onto the object.
  void applyKey(Object& o, ObjectRef ref, std::string_view k, const json& v, const std::string& op, const Where& w) {
    const Where kw(w, "/", k);
    if (is(k, "tag")) o.tag = str(v, op, kw);
    else if (is(k, "active")) o.activeSelf = boolean(v, op, kw);
    else if (is(k, "position")) o.transform.position = vec3(v, op, kw);
    else if (is(k, "rotation")) o.transform.rotation = euler(vec3(v, op, kw));
    else if (is(k, "scale")) o.transform.scale = vec3(v, op, kw);
    else if (is(k, "renderer")) o.renderer = renderer(v, op, kw);
    else if (is(k, "collider")) o.collider = collider(v, op, kw);
    else if (is(k, "body")) o.body = body(v, op, kw);
    else if (is(k, "ui")) o.ui = uiElement(v, ref, op, kw);
    else if (is(k, "sound")) o.sound = sound(v, op, kw);
    else if (is(k, "camera")) o.camera = camera(v, op, kw);
    else fail(op, kw, "unknown key '" + std::string(k) + "'");
  }

  // What a template base makes of each instance that only sets whole values: its parts and
  // scripts, made once and copied into every such instance before the instance's own keys. A base
  // with children, UI, references to other objects or anything wrong is not made into one: its
  // instances are built key by key, which reports what is wrong where it is.
  struct Prototype {
    bool usable = false;
    std::string name = "object";
    Object parts;
  };
  std::map<const Made*, Prototype> prototypes_;  // by template base, for this load

  const Prototype& prototypeOf(const Made& made, const std::string& op, const Where& w) {
    auto [it, fresh] = prototypes_.try_emplace(&made);
    Prototype& p = it->second;
    const json& base = made.base;
    if (!fresh || base.contains("children") || base.contains("ui")) return p;
    try {
      for (const auto& [k, v] : base.get_ref<const json::object_t&>()) {
        if (is(k, "name")) p.name = str(v, op, w);
        else if (!skipsKey(k)) applyKey(p.parts, {}, k, v, op, w);
      }
      if (const auto sc = base.find("scripts"); sc != base.end()) scripts(*sc, p.parts, {}, op, w, false);
      p.usable = true;
    } catch (const LoadError&) {
      p = Prototype{};
    }
    return p;
  }

  ObjectRef buildFromPrototype(const Prototype& p, const json& in, const std::set<std::string>& params,
                               const json* ownName, ObjectRef parent, const std::string& parentPath, const Where& w,
                               bool asTemplate) {
    std::string name = ownName ? str(*ownName, "", Where(w, "/name")) : p.name;
    const std::string op = parentPath + name;
    const ObjectRef ref = scene_->create(std::move(name), parent);
    Object& o = *scene_->get(ref);
    const ObjectFields& from = p.parts;
    o.tag = from.tag;
    o.activeSelf = from.activeSelf;
    o.transform.position = from.transform.position;
    o.transform.rotation = from.transform.rotation;
    o.transform.scale = from.transform.scale;
    o.renderer = from.renderer;
    o.collider = from.collider;
    o.body = from.body;
    o.sound = from.sound;
    o.camera = from.camera;
    if (asTemplate) o.isTemplate = true;
    for (const auto& [k, v] : in.get_ref<const json::object_t&>())
      if (!skipsKey(k) && !declares(params, k)) applyKey(o, ref, k, v, op, w);
    o.scripts.reserve(p.parts.scripts.size());
    for (const auto& s : p.parts.scripts) {
      o.scripts.push_back(s->clone());
      o.scripts.back()->gameObject = ref;
    }
    return ref;
  }

  ObjectRef build(const json& in, ObjectRef parent, const Where& w, int depth, bool asTemplate) {
    // A descendant an instance above overrides: built from a copy of it with the patches on.
    if (!deferred_.empty()) {
      json patched;
      for (const auto& [node, patch] : deferred_)
        if (node == &in) {
          if (patched.is_null()) patched = in;
          patchObject(patched, *patch);
        }
      if (!patched.is_null()) return build(patched, parent, w, depth, asTemplate);
    }
    if (depth > kMaxDepth) fail("", w, "objects nested too deep");
    if (scene_->liveCount() > kMaxObjects) fail("", w, "too many objects");
    if (!in.is_object()) fail("", w, "expected an object");
    const std::string parentPath = parent.isSet() ? scene_->pathOf(parent) + "/" : "";
    Entries j;
    json owned;  // an instance merged onto a copy of its template, when it must be
    constexpr size_t kNone = size_t(-1);
    size_t deferredFrom = kNone;  // the overrides this instance put in deferred_ start there
    const json* tpl = nullptr;
    const json* ownName = nullptr;
    for (const auto& [k, v] : in.get_ref<const json::object_t&>()) {
      if (is(k, "template")) tpl = &v;
      else if (is(k, "name")) ownName = &v;
    }
    if (tpl) {
      // Until the merge gives the object its name, errors name it by what it was given.
      std::string given;
      if (ownName && ownName->is_string()) given = parentPath + ownName->get<std::string>();
      if (given.empty() && tpl->is_string()) given = parentPath + tpl->get<std::string>();
      const std::string name = str(*tpl, given, Where(w, "/template"));
      const std::set<std::string>* params = nullptr;
      const Made& made = templateBase(in, name, given, w, 0, params);
      const json& base = made.base;
      if (replacesOnly(in, base, *params)) {
        if (const Prototype& p = prototypeOf(made, given, w); p.usable)
          return buildFromPrototype(p, in, *params, ownName, parent, parentPath, w, asTemplate);
        entriesOf(base, &in, params, j);
      } else if (const size_t outer = deferred_.size();
                 !in.contains("children") && deferredOverrides(in, base, deferred_)) {
        // The template's own keys but its children copied and merged with the instance's; the
        // children built where they lie in the template, each overridden one copied and patched as
        // it is built (see build's start).
        for (const auto& [k, v] : base.get_ref<const json::object_t&>())
          if (!is(k, "children")) owned[k] = v;
        overlay(owned, in, *params, given, w, false);
        entriesOf(owned, nullptr, nullptr, j);
        if (const auto kids = base.find("children"); kids != base.end()) j.items.emplace_back(&kids.key(), &*kids);
        deferredFrom = outer;
      } else {
        deferred_.resize(outer);
        owned = base;
        overlay(owned, in, *params, given, w);
        entriesOf(owned, nullptr, nullptr, j);
      }
    } else {
      entriesOf(in, nullptr, nullptr, j);
    }
    std::string name = "object";
    if (const json* n = j.find("name")) name = str(*n, "", Where(w, "/name"));
    const std::string op = parentPath + name;
    ObjectRef ref = scene_->create(name, parent);
    Object& o = *scene_->get(ref);
    if (asTemplate) o.isTemplate = true;
    for (const auto& [key, value] : j.items)
      if (!skipsKey(*key)) applyKey(o, ref, *key, *value, op, w);
    if (const json* sc = j.find("scripts")) scripts(*sc, o, ref, op, Where(w, "/scripts"), true);
    if (const json* ch = j.find("children")) {
      if (!ch->is_array()) fail(op, Where(w, "/children"), "expected an array");
      for (size_t i = 0; i < ch->size(); ++i) build((*ch)[i], ref, Where(Where(w, "/children"), i), depth + 1, false);
    }
    if (deferredFrom != kNone) deferred_.resize(deferredFrom);
    return ref;
  }

  RendererComp renderer(const json& v, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    RendererComp r;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      if (is(k, "mesh")) {
        const std::string m = str(x, op, Where(w, "/mesh"));
        if (is(m, "box")) r.mesh = Mesh::Box;
        else if (is(m, "sphere")) r.mesh = Mesh::Sphere;
        else if (is(m, "cylinder")) r.mesh = Mesh::Cylinder;
        else if (is(m, "star")) r.mesh = Mesh::Star;
        else if (is(m, "plane")) r.mesh = Mesh::Plane;
        else if (is(m, "burst")) r.mesh = Mesh::Burst;
        else if (is(m, "dome")) r.mesh = Mesh::Dome;
        else if (is(m, "bolt")) r.mesh = Mesh::Bolt;
        else if (is(m, "sparkle")) r.mesh = Mesh::Sparkle;
        else fail(op, Where(w, "/mesh"), "unknown mesh '" + m + "'");
      } else if (is(k, "material")) r.material = str(x, op, Where(w, "/material"));
      else if (is(k, "alpha")) r.alpha = num(x, op, Where(w, "/alpha"));
      else if (is(k, "spin")) r.spin = boolean(x, op, Where(w, "/spin"));
      else fail(op, Where(w, "/", k), "unknown key '" + std::string(k) + "'");
    }
    return r;
  }

  ColliderComp collider(const json& v, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    ColliderComp c;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      if (is(k, "shape")) {
        const std::string s = str(x, op, Where(w, "/shape"));
        if (is(s, "box")) c.shape = ColliderShape::Box;
        else if (is(s, "sphere")) c.shape = ColliderShape::Sphere;
        else fail(op, Where(w, "/shape"), "unknown shape '" + s + "'");
      } else if (is(k, "size")) c.size = vec3(x, op, Where(w, "/size"));
      else if (is(k, "radius")) c.radius = num(x, op, Where(w, "/radius"));
      else if (is(k, "center")) c.center = vec3(x, op, Where(w, "/center"));
      else if (is(k, "trigger")) c.trigger = boolean(x, op, Where(w, "/trigger"));
      else if (is(k, "layer")) c.layer = str(x, op, Where(w, "/layer"));
      else fail(op, Where(w, "/", k), "unknown key '" + std::string(k) + "'");
    }
    return c;
  }

  BodyComp body(const json& v, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    BodyComp b;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      if (is(k, "type")) {
        const std::string s = str(x, op, Where(w, "/type"));
        if (is(s, "static")) b.type = BodyType::Static;
        else if (is(s, "kinematic")) b.type = BodyType::Kinematic;
        else if (is(s, "dynamic")) b.type = BodyType::Dynamic;
        else fail(op, Where(w, "/type"), "unknown body type '" + s + "'");
      } else if (is(k, "mass")) b.mass = num(x, op, Where(w, "/mass"));
      else if (is(k, "lockRotation")) b.lockRotation = boolean(x, op, Where(w, "/lockRotation"));
      else if (is(k, "gravity")) b.gravity = boolean(x, op, Where(w, "/gravity"));
      else fail(op, Where(w, "/", k), "unknown key '" + std::string(k) + "'");
    }
    return b;
  }

  SoundComp sound(const json& v, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    SoundComp s;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      if (is(k, "clip")) s.clip = str(x, op, Where(w, "/clip"));
      else if (is(k, "onShow")) s.onShow = boolean(x, op, Where(w, "/onShow"));
      else if (is(k, "onEnterOfTag")) s.onEnterOfTag = str(x, op, Where(w, "/onEnterOfTag"));
      else if (is(k, "volume")) s.volume = num(x, op, Where(w, "/volume"));
      else fail(op, Where(w, "/", k), "unknown key '" + std::string(k) + "'");
    }
    return s;
  }

  CameraComp camera(const json& v, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    CameraComp c;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      if (is(k, "fov")) c.fovY = num(x, op, Where(w, "/fov"));
      else if (is(k, "near")) c.nearPlane = num(x, op, Where(w, "/near"));
      else if (is(k, "far")) c.farPlane = num(x, op, Where(w, "/far"));
      else fail(op, Where(w, "/", k), "unknown key '" + std::string(k) + "'");
    }
    return c;
  }

  UiElement uiElement(const json& v, ObjectRef owner, const std::string& op, const Where& w) {
    requireObject(v, op, w);
    UiElement e;
    for (auto& [kName, x] : v.items()) {
      const std::string_view k = kName;
      const Where kw(w, "/", k);
      if (is(k, "anchorMin")) e.rect.anchorMin = vec2(x, op, kw);
      else if (is(k, "anchorMax")) e.rect.anchorMax = vec2(x, op, kw);
      else if (is(k, "anchor")) e.rect.anchorMin = e.rect.anchorMax = vec2(x, op, kw);
      else if (is(k, "pivot")) e.rect.pivot = vec2(x, op, kw);
      else if (is(k, "size")) e.rect.size = vec2(x, op, kw);
      else if (is(k, "offset")) e.rect.offset = vec2(x, op, kw);
      else if (is(k, "raycast")) e.raycast = boolean(x, op, kw);
      else if (is(k, "joystick")) e.joystick = boolean(x, op, kw);
      else if (is(k, "handed")) e.handed = boolean(x, op, kw);
      else if (is(k, "hold")) e.holdButton = str(x, op, kw);
      else if (is(k, "image")) {
        requireObject(x, op, kw);
        e.hasImage = true;
        for (auto& [ikName, iv] : x.items()) {
          const std::string_view ik = ikName;
          const Where iw(kw, "/", ik);
          if (is(ik, "color")) e.color = color(iv, op, iw);
          else if (is(ik, "radius")) e.radius = num(iv, op, iw);
          else if (is(ik, "icon")) e.icon = str(iv, op, iw);
          else if (is(ik, "iconColor")) e.iconColor = color(iv, op, iw);
          else if (is(ik, "iconSize")) e.iconSize = num(iv, op, iw);
          else fail(op, iw, "unknown key '" + std::string(ik) + "'");
        }
      } else if (is(k, "text")) {
        requireObject(x, op, kw);
        e.hasText = true;
        for (auto& [tkName, tv] : x.items()) {
          const std::string_view tk = tkName;
          const Where tw(kw, "/", tk);
          if (is(tk, "text")) e.text = str(tv, op, tw);
          else if (is(tk, "size")) e.fontSize = num(tv, op, tw);
          else if (is(tk, "color")) e.textColor = color(tv, op, tw);
          else if (is(tk, "bold")) e.bold = boolean(tv, op, tw);
          else if (is(tk, "align")) {
            const std::string a = str(tv, op, tw);
            if (is(a, "left")) e.align = TextAlign::Left;
            else if (is(a, "center")) e.align = TextAlign::Center;
            else if (is(a, "right")) e.align = TextAlign::Right;
            else fail(op, tw, "unknown alignment '" + a + "'");
          } else fail(op, tw, "unknown key '" + std::string(tk) + "'");
        }
      } else if (is(k, "button")) {
        requireObject(x, op, kw);
        for (auto& [bk, bv] : x.items())
          if (bk != "target" && bk != "handler" && bk != "arg")
            fail(op, Where(kw, "/", bk), "unknown key '" + bk + "'");
        if (!x.contains("target") || !x.contains("handler")) fail(op, kw, "a button needs 'target' and 'handler'");
        e.hasButton = true;
        buttons_.push_back({owner, x, kw.str(), op});
      } else fail(op, kw, "unknown key '" + std::string(k) + "'");
    }
    return e;
  }

  // The scripts of an object, pushed onto `o`. Without `refs`, a field naming another object is
  // refused: the scripts are a prototype's, to be copied.
  void scripts(const json& v, Object& o, ObjectRef ref, const std::string& op, const Where& w, bool refs) {
    if (!v.is_array()) fail(op, w, "expected an array of scripts");
    for (size_t i = 0; i < v.size(); ++i) {
      const Where sw(w, i);
      const json& sj = v[i];
      requireObject(sj, op, sw);
      const json* type = nullptr;
      const json* fieldsIn = nullptr;
      for (const auto& [k, x] : sj.get_ref<const json::object_t&>()) {
        if (is(k, "type")) type = &x;
        else if (is(k, "fields")) fieldsIn = &x;
        else fail(op, Where(sw, "/", k), "unknown key '" + k + "'");
      }
      const std::string typeName = type ? str(*type, op, Where(sw, "/type")) : "";
      const ScriptType* t = reg_.find(typeName);
      if (!t) fail(op, Where(sw, "/type"), "unknown script type '" + typeName + "'");
      auto s = t->make();
      s->type = t;
      s->gameObject = ref;
      Script* raw = s.get();
      o.scripts.push_back(std::move(s));
      if (!fieldsIn) continue;
      const json& fields = *fieldsIn;
      requireObject(fields, op, Where(sw, "/fields"));
      for (auto& [fk, fv] : fields.items()) {
        const Where fw(sw, "/fields/", fk);
        const FieldDesc* f = t->field(fk);
        if (!f) fail(op, fw, "unknown field '" + fk + "' of " + typeName);
        if (f->kind == FieldKind::Object) {
          if (!refs) fail(op, fw, "a reference in a prototype");
          refs_.push_back({static_cast<ObjectRef*>(f->address(*raw)), raw, ref, fv, fw.str(), op});
          continue;
        }
        try {
          f->setJson(*raw, fv);
        } catch (const std::invalid_argument& e) {
          fail(op, fw, std::string("field '") + fk + "': " + e.what());
        }
      }
    }
  }

  // The object at a name path: "./a/b" (with any "../" first) from the object owning the field,
  // anything else from the top of the scene.
  ObjectRef resolvePath(const std::string& path, ObjectRef owner, const std::string& op, const Where& w) {
    if (path.rfind("./", 0) == 0 || is(path, ".")) {
      ObjectRef cur = owner;
      std::string rest = is(path, ".") ? "" : path.substr(2);
      while (rest.rfind("../", 0) == 0) {
        const Object* o = scene_->get(cur);
        if (!o || !o->transform.parent.isSet()) fail(op, w, "path '" + path + "' climbs above the root");
        cur = o->transform.parent;
        rest = rest.substr(3);
      }
      size_t start = 0;
      while (!rest.empty() && start <= rest.size()) {
        size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        cur = scene_->findChild(cur, part);
        if (!cur.isSet()) fail(op, w, "no object at '" + path + "'");
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      return cur;
    }
    ObjectRef r = scene_->findPath(path);
    if (!r.isSet()) fail(op, w, "no object at '" + path + "'");
    return r;
  }

  ObjectRef refValue(const json& v, ObjectRef owner, const std::string& op, const Where& w) {
    if (v.is_null()) return {};
    if (v.is_string()) return resolvePath(v.get<std::string>(), owner, op, w);
    if (v.is_object() && v.contains("template")) return templateRoot(v, op, w);
    fail(op, w, "expected an object path, {\"template\": name, parameters...} or null");
  }

  void resolve() {
    // Template roots built while resolving add their own pending references and buttons (a button
    // target may be a template too): loop until both queues are drained.
    size_t nextRef = 0, nextButton = 0;
    while (nextRef < refs_.size() || nextButton < buttons_.size()) {
      for (; nextRef < refs_.size(); ++nextRef) {
        PendingRef p = refs_[nextRef];
        *p.slot = refValue(p.value, p.owner, p.objPath, p.where);
      }
      if (nextButton < buttons_.size()) resolveButton(buttons_[nextButton++]);
    }
  }

  // By value: resolving may build a template root, which queues buttons and moves the queue.
  void resolveButton(const PendingButton b) {
    const json& x = b.value;
    ObjectRef target = refValue(x["target"], b.owner, b.objPath, b.where + "/target");
    const std::string handler = str(x["handler"], b.objPath, b.where + "/handler");
    Object* t = scene_->get(target);
    if (!t) fail(b.objPath, b.where + "/target", "button target not set");
    int index = -1;
    const MethodDesc* m = nullptr;
    for (size_t k = 0; k < t->scripts.size(); ++k)
      if ((m = t->scripts[k]->type->method(handler))) {
        index = static_cast<int>(k);
        break;
      }
    if (index < 0) fail(b.objPath, b.where + "/handler", "no script on the target has a method '" + handler + "'");
    const ScriptType& type = *t->scripts[index]->type;
    UiElement& e = *scene_->get(b.owner)->ui;
    e.buttonTarget = target;
    e.buttonScript = index;
    e.buttonMethod = static_cast<int>(m - type.methods.data());
    e.buttonHandler = handler;
    if (x.contains("arg")) {
      if (!x["arg"].is_number_integer()) fail(b.objPath, b.where + "/arg", "expected a whole number");
      const std::optional<int32_t> a = registry_detail::int32Of(x["arg"]);
      if (!a) fail(b.objPath, b.where + "/arg", "outside the 32-bit range");
      if (!m->takesInt) fail(b.objPath, b.where + "/arg", "'" + handler + "' takes no argument");
      e.buttonArg = *a;
    } else if (m->takesInt) {
      fail(b.objPath, b.where, "'" + handler + "' needs an 'arg'");
    }
  }
};

}  // namespace

bool isSafeName(const std::string& n) {
  if (n.empty() || n.size() > 64) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

bool isSafeRelativePath(const std::string& p) {
  if (p.empty() || p.size() > 256 || p[0] == '/' || p[0] == '\\') return false;
  if (p.find(':') != std::string::npos || p.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    const std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // All-dot parts too: some file systems read "..." as a way up or trim it to nothing.
    if (part.find_first_not_of('.') == std::string::npos) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::vector<std::string> parseBuildList(const std::string& text, const std::string& file) {
  const json doc = parseJson(text, file);
  if (!doc.is_object()) throw LoadError(file + ": expected an object with \"scenes\"");
  for (auto& [k, v] : doc.items())
    if (k != "scenes" && k != "comment") throw LoadError(file + " (/" + k + "): unknown key '" + k + "'");
  if (!doc.contains("scenes") || !doc["scenes"].is_array()) throw LoadError(file + " (/scenes): expected an array");
  std::vector<std::string> out;
  const json& s = doc["scenes"];
  for (size_t i = 0; i < s.size(); ++i) {
    const std::string w = file + " (/scenes/" + std::to_string(i) + ")";
    if (!s[i].is_string()) throw LoadError(w + ": expected a path");
    const std::string p = s[i].get<std::string>();
    if (!isSafeRelativePath(p)) throw LoadError(w + ": '" + p + "' is not a path inside the assets folder");
    out.push_back(p);
  }
  if (out.empty()) throw LoadError(file + " (/scenes): the build list is empty");
  return out;
}

std::vector<std::string> readBuildList(const AssetReader& assets) {
  return parseBuildList(readFile(assets, "build.json", "build list"), "build.json");
}

std::vector<std::string> readBuildList(const std::filesystem::path& assetRoot) {
  return readBuildList(FileAssetReader(assetRoot));
}

std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const AssetReader& assets, const std::string& text,
                                     const std::string& file, TemplateCache& cache) {
  const ParsedTree tree(parseJson(text, file));
  Loader l(registry, assets, file, *cache.store_);
  return l.load(tree.doc);
}

std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const AssetReader& assets, const std::string& text,
                                     const std::string& file) {
  TemplateCache cache;
  return loadSceneText(registry, assets, text, file, cache);
}

std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const std::filesystem::path& assetRoot,
                                     const std::string& text, const std::string& file) {
  return loadSceneText(registry, FileAssetReader(assetRoot), text, file);
}

std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const AssetReader& assets,
                                     const std::string& relPath, TemplateCache& cache) {
  if (!isSafeRelativePath(relPath)) throw LoadError("'" + relPath + "' is not a path inside the assets folder");
  return loadSceneText(registry, assets, readFile(assets, relPath, "scene"), relPath, cache);
}

std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const AssetReader& assets,
                                     const std::string& relPath) {
  TemplateCache cache;
  return loadSceneFile(registry, assets, relPath, cache);
}

std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const std::filesystem::path& assetRoot,
                                     const std::string& relPath) {
  return loadSceneFile(registry, FileAssetReader(assetRoot), relPath);
}
