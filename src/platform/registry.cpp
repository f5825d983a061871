/*
 * Finds script types, fields and methods by exact name, and writes JSON values into script members
 * under strict type and range checks. An unknown name gives null rather than an error. The setters
 * sit behind each value field's setJson and check before they assign, so a std::invalid_argument
 * leaves the member as it was.
 */
#include "platform/registry.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

const FieldDesc* ScriptType::field(const std::string& n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodDesc* ScriptType::method(const std::string& n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// Computes every candidate's address in `s` itself, so `addr` must come from that same instance,
// not another script of the type.
const FieldDesc* ScriptType::fieldAt(Script& s, const void* addr) const {
  for (const auto& f : fields)
    if (f.address(s) == addr) return &f;
  return nullptr;
}

const ScriptType* ScriptRegistry::find(const std::string& name) const {
  // The pointer handed out stays good while other types are added; adding the same name again
  // destroys the old type.
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ScriptRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : types_) out.push_back(k);
  return out;
}

namespace registry_detail {

// The caller must have checked that `j` is a whole number: a fraction would be cut off silently
// here.
std::optional<int32_t> int32Of(const nlohmann::json& j) {
  // An unsigned number above the signed 64-bit range would wrap (to -1 and so on) read as signed.
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  const auto x = j.get<int64_t>();
  if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(x);
}

void setInt(int& v, const nlohmann::json& j) {
  // The JSON spelling decides: 3 passes, 3.0 is stored as floating point and is refused.
  if (!j.is_number_integer()) throw std::invalid_argument("expected a whole number");
  const std::optional<int32_t> x = int32Of(j);
  if (!x) throw std::invalid_argument("whole number outside the 32-bit range");
  v = *x;
}

void setFloat(float& v, const nlohmann::json& j) {
  if (!j.is_number()) throw std::invalid_argument("expected a number");
  const double d = j.get<double>();
  // Tested before the cast, since converting a double beyond float's range, such as 1e39, is
  // undefined.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    throw std::invalid_argument("number outside the single-precision range");
  v = static_cast<float>(d);
}

void setBool(bool& v, const nlohmann::json& j) {
  if (!j.is_boolean()) throw std::invalid_argument("expected true or false");
  v = j.get<bool>();
}

void setString(OptString& v, const nlohmann::json& j) {
  // Null leaves the string unset, which stays distinct from an empty "".
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string()) throw std::invalid_argument("expected a string or null");
  v = j.get<std::string>();
}

void setMaterial(MaterialRef& v, const nlohmann::json& j) {
  if (j.is_null()) {
    v.name.clear();
    return;
  }
  // An empty name is refused because it is the state null leaves behind.
  if (!j.is_string() || j.get<std::string>().empty()) throw std::invalid_argument("expected a material name");
  v.name = j.get<std::string>();
}

}  // namespace registry_detail
