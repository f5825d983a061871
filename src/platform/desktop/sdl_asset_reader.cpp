#include "platform/desktop/sdl_asset_reader.hpp"

#include <SDL_error.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Reads all of `rw` (at most the asset cap) and closes it.
std::string readAll(SDL_RWops* rw, const std::string& file) {
  std::string out;
  const Sint64 size = SDL_RWsize(rw);
  if (size > static_cast<Sint64>(kMaxAssetBytes)) {
    SDL_RWclose(rw);
    throw AssetError(file, "larger than the " + std::to_string(kMaxAssetBytes >> 20) + " MiB an asset file may be");
  }
  out.resize(size > 0 ? static_cast<size_t>(size) + 1 : 4096);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (out.size() > kMaxAssetBytes) break;
      out.resize(std::min(out.size() * 2, kMaxAssetBytes + 1));
    }
    const size_t n = SDL_RWread(rw, out.data() + got, 1, out.size() - got);
    if (n == 0) break;
    got += n;
  }
  SDL_RWclose(rw);
  if (got > kMaxAssetBytes)
    throw AssetError(file, "larger than the " + std::to_string(kMaxAssetBytes >> 20) + " MiB an asset file may be");
  // SDL_RWread says 0 for an error as for the end: a short read is one or the other, and either way
  // the file is not what it was a moment ago.
  if (size > 0 && got < static_cast<size_t>(size))
    throw AssetError(file, "read only " + std::to_string(got) + " of its " + std::to_string(size) + " bytes");
  out.resize(got);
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

std::string SdlAssetReader::describe(const std::string& relPath) const {
  return root_.empty() ? relPath : (root_ / relPath).string();
}
