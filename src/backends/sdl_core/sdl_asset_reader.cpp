#include "backends/sdl_core/sdl_asset_reader.hpp"

#include <SDL_error.h>
#include <SDL_rwops.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace {

// Reads all of `rw` (at most the asset cap) and closes it.
std::string readAll(SDL_RWops* rw, const std::string& file) {
  struct Closer {
    SDL_RWops* rw;
    ~Closer() { SDL_RWclose(rw); }
  } closer{rw};
  const Sint64 size = SDL_RWsize(rw);
  if (size > static_cast<Sint64>(kMaxAssetBytes))
    throw AssetError(file, "larger than the " + std::to_string(kMaxAssetBytes >> 20) + " MiB an asset file may be");
  const size_t expected = size > 0 ? static_cast<size_t>(size) : 0;
  std::string out = readCapped(expected, file, [&](char* buf, size_t n) { return SDL_RWread(rw, buf, 1, n); });
  // SDL_RWread says 0 for an error as for the end: a short read is one or the other, and either way
  // the file is not what it was a moment ago.
  if (out.size() < expected)
    throw AssetError(file, "read only " + std::to_string(out.size()) + " of its " + std::to_string(size) + " bytes");
  return out;
}

}  // namespace

std::string SdlAssetReader::read(const std::string& relPath) const {
  const std::string shown = describe(relPath);
#ifdef __ANDROID__
  // Inside the package there are no links or special files; SDL finds the file in assets/.
  const std::filesystem::path rel(relPath);
  bool inside = !relPath.empty() && !rel.has_root_directory();
  for (const auto& part : rel) inside = inside && part != "..";
  if (!inside) throw AssetError(shown, "not a path inside the assets folder");
  SDL_RWops* rw = SDL_RWFromFile(shown.c_str(), "rb");
  if (!rw) throw AssetError(shown, SDL_GetError());
  return readAll(rw, shown);
#else
  size_t size = 0;
  const int fd = openAssetFile(root_, relPath, size);
  FILE* fp = fdopen(fd, "rb");
  if (!fp) {
    close(fd);
    throw AssetError(shown, "cannot open");
  }
  SDL_RWops* rw = SDL_RWFromFP(fp, SDL_TRUE);
  if (!rw) {
    std::fclose(fp);
    throw AssetError(shown, SDL_GetError());
  }
  return readAll(rw, shown);
#endif
}

std::optional<AssetStamp> SdlAssetReader::stamp(const std::string& relPath) const {
#ifdef __ANDROID__
  (void)relPath;
  return std::nullopt;  // inside the package: read every time
#else
  return assetFileStamp(root_, relPath);
#endif
}

std::string SdlAssetReader::describe(const std::string& relPath) const {
  return root_.empty() ? relPath : (root_ / relPath).string();
}
