// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

// Owns the folder from construction, where make creates it, until destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "starlane-test") : path(make(prefix)) {}
  ~TempDir() {
    // A removal error lands in ec; thrown from a destructor, it would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // A copy's destructor would delete the folder under the original.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path / name; }

  const std::filesystem::path path;

 private:
  static std::filesystem::path make(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so pattern then names the new folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    return pattern;
  }
};

}  // namespace testsupport
