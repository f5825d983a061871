// Assets read through SDL_RWops. On a phone the root is empty and paths name files inside the app
// package's assets/, which SDL reads for us; on the desktop they are files under the root, checked
// as every asset file is (see platform/assets/asset_reader.hpp) before SDL reads them.
#pragma once
#include <filesystem>

#include "platform/assets/asset_reader.hpp"

class SdlAssetReader : public AssetReader {
 public:
  explicit SdlAssetReader(std::filesystem::path root) : root_(std::move(root)) {}
  std::string read(const std::string& relPath) const override;
  std::string describe(const std::string& relPath) const override;
  std::optional<AssetStamp> stamp(const std::string& relPath) const override;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};
