// The engine's error types: the null-reference error a script step can end with, and load errors.
#pragma once
#include <stdexcept>
#include <string>

// Thrown when a script dereferences a reference that the scene data never set. `field` points at
// the script member (so the engine can name it) or is null with `what` naming the missing piece.
class NullReferenceError : public std::runtime_error {
 public:
  NullReferenceError(const void* fieldAddr, const std::string& what) : std::runtime_error(what), field(fieldAddr) {}
  const void* field;
};

// Text from a file or a store made safe for a terminal: control bytes (a NUL above all, which
// would cut a message short, or an escape sequence) are shown as \xNN.
inline std::string printableText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
      continue;
    }
    static const char* kHex = "0123456789abcdef";
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

// A scene, template or build file that cannot be used: names the file and the JSON path, with
// control bytes from the file escaped.
class LoadError : public std::runtime_error {
 public:
  explicit LoadError(const std::string& what) : std::runtime_error(printableText(what)) {}
};

// A platform operation refused (copying a missing template, a refused timed call).
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
