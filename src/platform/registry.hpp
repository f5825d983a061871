// The script registry: script types by name, their data fields and button methods by exact name.
#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/script.hpp"

enum class FieldKind { Int, Float, Bool, String, Object, Material };

struct FieldDesc {
  std::string name;
  FieldKind kind = FieldKind::Int;
  // Address of the member in a script instance (used to name a field in null-reference reports).
  std::function<void*(Script&)> address;
  // Sets a value field from JSON; throws std::invalid_argument with a short reason.
  std::function<void(Script&, const nlohmann::json&)> setJson;
};

struct MethodDesc {
  std::string name;
  bool takesInt = false;
  std::function<void(Script&, std::optional<int>)> call;
};

struct ScriptType {
  std::string name;
  std::function<std::unique_ptr<Script>()> make;
  // False when the class keeps the empty per-frame step of the base: the engine then does not
  // visit its scripts each frame (most of a course's scripts only react to contacts).
  bool perFrame = true;
  std::vector<FieldDesc> fields;
  std::vector<MethodDesc> methods;

  const FieldDesc* field(const std::string& n) const;
  const MethodDesc* method(const std::string& n) const;
  // The field whose member lives at `addr` in `s`, or null.
  const FieldDesc* fieldAt(Script& s, const void* addr) const;
};

// Scene data names scripts, fields and methods exactly as the code spells them: these register each
// under its own name, so the two cannot drift apart.
#define STARLANE_SCRIPT(registry, T) (registry).add<T>(#T)
#define STARLANE_FIELD(T, m) field(#m, &T::m)
#define STARLANE_METHOD(T, m) method(#m, &T::m)

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ScriptType& t) : t_(t) {}
  TypeBuilder& field(const std::string& name, int T::*m) { return add(name, FieldKind::Int, m, &setInt); }
  TypeBuilder& field(const std::string& name, float T::*m) { return add(name, FieldKind::Float, m, &setFloat); }
  TypeBuilder& field(const std::string& name, bool T::*m) { return add(name, FieldKind::Bool, m, &setBool); }
  TypeBuilder& field(const std::string& name, OptString T::*m) { return add(name, FieldKind::String, m, &setString); }
  TypeBuilder& field(const std::string& name, MaterialRef T::*m) {
    return add(name, FieldKind::Material, m, &setMaterial);
  }
  TypeBuilder& field(const std::string& name, ObjectRef T::*m) {
    FieldDesc d;
    d.name = name;
    d.kind = FieldKind::Object;
    d.address = [m](Script& s) -> void* { return &(static_cast<T&>(s).*m); };
    t_.fields.push_back(std::move(d));
    return *this;
  }
  TypeBuilder& method(const std::string& name, void (T::*fn)()) {
    t_.methods.push_back({name, false, [fn](Script& s, std::optional<int>) { (static_cast<T&>(s).*fn)(); }});
    return *this;
  }
  TypeBuilder& method(const std::string& name, void (T::*fn)(int)) {
    t_.methods.push_back(
        {name, true, [fn](Script& s, std::optional<int> a) { (static_cast<T&>(s).*fn)(a.value_or(0)); }});
    return *this;
  }

 private:
  ScriptType& t_;

  template <class V>
  TypeBuilder& add(const std::string& name, FieldKind kind, V T::*m, void (*set)(V&, const nlohmann::json&)) {
    FieldDesc d;
    d.name = name;
    d.kind = kind;
    d.address = [m](Script& s) -> void* { return &(static_cast<T&>(s).*m); };
    d.setJson = [m, set](Script& s, const nlohmann::json& j) { set(static_cast<T&>(s).*m, j); };
    t_.fields.push_back(std::move(d));
    return *this;
  }
  static void setInt(int& v, const nlohmann::json& j);
  static void setFloat(float& v, const nlohmann::json& j);
  static void setBool(bool& v, const nlohmann::json& j);
  static void setString(OptString& v, const nlohmann::json& j);
  static void setMaterial(MaterialRef& v, const nlohmann::json& j);
};

namespace registry_detail {
// The value of a JSON whole number that fits 32 bits; nullopt for one outside that range.
std::optional<int32_t> int32Of(const nlohmann::json& j);
void setInt(int& v, const nlohmann::json& j);
void setFloat(float& v, const nlohmann::json& j);
void setBool(bool& v, const nlohmann::json& j);
void setString(OptString& v, const nlohmann::json& j);
void setMaterial(MaterialRef& v, const nlohmann::json& j);
}  // namespace registry_detail

template <class T>
void TypeBuilder<T>::setInt(int& v, const nlohmann::json& j) {
  registry_detail::setInt(v, j);
}
template <class T>
void TypeBuilder<T>::setFloat(float& v, const nlohmann::json& j) {
  registry_detail::setFloat(v, j);
}
template <class T>
void TypeBuilder<T>::setBool(bool& v, const nlohmann::json& j) {
  registry_detail::setBool(v, j);
}
template <class T>
void TypeBuilder<T>::setString(OptString& v, const nlohmann::json& j) {
  registry_detail::setString(v, j);
}
template <class T>
void TypeBuilder<T>::setMaterial(MaterialRef& v, const nlohmann::json& j) {
  registry_detail::setMaterial(v, j);
}

// A fault in a registered scene section; `where` points into the section ("/3/z").
struct SectionError : std::invalid_argument {
  SectionError(std::string at, const std::string& why) : std::invalid_argument(why), where(std::move(at)) {}
  std::string where;
};

// Reads a top-level scene key that the engine itself does not know (the program's autopilot
// route) into data the scene keeps under that key. Throws SectionError.
using SectionReader = std::function<std::any(const nlohmann::json& value)>;

class ScriptRegistry {
 public:
  template <class T>
  TypeBuilder<T> add(const std::string& name) {
    auto t = std::make_unique<ScriptType>();
    t->name = name;
    t->make = [] { return std::make_unique<T>(); };
    t->perFrame = !std::is_same_v<decltype(&T::Update), void (Script::*)()>;
    ScriptType& ref = *t;
    types_[name] = std::move(t);
    return TypeBuilder<T>(ref);
  }
  const ScriptType* find(const std::string& name) const;
  std::vector<std::string> names() const;
  void section(const std::string& key, SectionReader read) { sections_[key] = std::move(read); }
  const SectionReader* sectionReader(const std::string& key) const {
    auto it = sections_.find(key);
    return it == sections_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, std::unique_ptr<ScriptType>> types_;
  std::map<std::string, SectionReader> sections_;
};
