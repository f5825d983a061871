// The engine's error types: the null-reference error a script step can end with, and load errors.
#pragma once
#include <stdexcept>
#include <string>

// Thrown when a script dereferences a reference that the scene data never set. `field` points at
// the script member (so the engine can name it) or is null with `what` naming the missing piece.
class NullReferenceError : public std::runtime_error {
 public:
  NullReferenceError(const void* fieldAddr, const std::string& what)
      : std::runtime_error(what), field(fieldAddr) {}
  const void* field;
};

// A scene, template or build file that cannot be used: names the file and the JSON path.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A platform operation refused (copying a missing template, a refused timed call).
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
