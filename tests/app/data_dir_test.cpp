// The default progress folder is the same whether the build has SDL or not (the arm64 headless
// build has none), so a player's progress is found by either.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "app/data_dir.hpp"
#include "support/temp_dir.hpp"

namespace {

// Sets or clears one environment variable for the scope, then puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultDataDir, FollowsXdgDataHomeThenHomeAndFailsWithoutEither) {
  testsupport::TempDir tmp;
  {
    EnvVar xdg("XDG_DATA_HOME", (tmp / "xdg").string());
    EnvVar home("HOME", (tmp / "home").string());
    std::string error;
    const auto dir = defaultDataDir(error);
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << ": " << error;
    EXPECT_TRUE(std::filesystem::equivalent(dir, tmp / "xdg/Starlane/Starlane"));
  }
  {
    EnvVar xdg("XDG_DATA_HOME", std::nullopt);
    EnvVar home("HOME", (tmp / "home").string());
    std::string error;
    const auto dir = defaultDataDir(error);
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << ": " << error;
    EXPECT_TRUE(std::filesystem::equivalent(dir, tmp / "home/.local/share/Starlane/Starlane"));
  }
  {
    EnvVar xdg("XDG_DATA_HOME", std::nullopt);
    EnvVar home("HOME", std::nullopt);
    std::string error;
    EXPECT_TRUE(defaultDataDir(error).empty());
    EXPECT_NE(error.find("no folder for saved progress"), std::string::npos) << error;
  }
}

}  // namespace
