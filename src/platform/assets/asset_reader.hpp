// The one way the game reads its own files (build list, scenes, templates, fonts, icons): a whole
// file by its path inside the assets folder. Desktop builds read plain files; phone packages read
// from inside the app package through SDL (see desktop/sdl_asset_reader.hpp).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/errors.hpp"

// The largest file an asset may be. The biggest shipped file is a font under 1 MiB; the cap keeps a
// misplaced link to a device or a huge file from filling memory.
inline constexpr size_t kMaxAssetBytes = size_t(16) << 20;

// An asset that cannot be read: names the file and says why. A LoadError, so the places that
// report a bad scene report this the same way.
class AssetError : public LoadError {
 public:
  AssetError(const std::string& file, const std::string& why)
      : LoadError("cannot read '" + file + "': " + why), file_(file), why_(why) {}
  const std::string& file() const { return file_; }
  const std::string& why() const { return why_; }

 private:
  std::string file_, why_;
};

// What tells one version of a file from the next without reading it: which file it is, its size
// and its change times.
struct AssetStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const AssetStamp&) const = default;
};

class AssetReader {
 public:
  virtual ~AssetReader() = default;
  // The whole file at `relPath` ('/'-separated, inside the assets folder); throws AssetError.
  virtual std::string read(const std::string& relPath) const = 0;
  // Where `relPath` is, as messages name it.
  virtual std::string describe(const std::string& relPath) const = 0;
  // The file's stamp, or none where files have none (inside an app package) or it cannot be had.
  virtual std::optional<AssetStamp> stamp(const std::string& relPath) const {
    (void)relPath;
    return std::nullopt;
  }
};

// The stamp of the regular file `root/relPath` (a path inside `root`), or none.
std::optional<AssetStamp> assetFileStamp(const std::filesystem::path& root, const std::string& relPath);

// Opens `root/relPath` for reading after the checks every asset file must pass: the path stays
// inside `root` once links are followed, and it names a regular file of at most kMaxAssetBytes.
// Never blocks (a named pipe is refused, not waited on). Returns the descriptor and sets `size`;
// throws AssetError.
int openAssetFile(const std::filesystem::path& root, const std::string& relPath, size_t& size);

// Reads up to `size` bytes (kMaxAssetBytes at most) from a descriptor opened by openAssetFile and
// closes it; a file that grew past the cap while read is refused. Throws AssetError naming `file`.
std::string readAssetDescriptor(int fd, size_t size, const std::string& file);

// Reads a whole file through `readSome(buffer, n)` (bytes read, 0 at the end; it throws on error),
// refusing one that grows past kMaxAssetBytes. `sizeHint` is the size seen at open, 0 if unknown:
// one byte past it tells a file that grew.
template <class ReadSome>
std::string readCapped(size_t sizeHint, const std::string& file, ReadSome&& readSome) {
  std::string out(sizeHint > 0 ? std::min(sizeHint, kMaxAssetBytes) + 1 : 4096, '\0');
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (out.size() > kMaxAssetBytes) break;
      out.resize(std::min(out.size() * 2, kMaxAssetBytes + 1));
    }
    const size_t n = readSome(out.data() + got, out.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (got > kMaxAssetBytes)
    throw AssetError(file, "larger than the " + std::to_string(kMaxAssetBytes >> 20) + " MiB an asset file may be");
  out.resize(got);
  return out;
}

// Plain files under a folder, for tools and tests and any build without SDL.
class FileAssetReader : public AssetReader {
 public:
  explicit FileAssetReader(std::filesystem::path root) : root_(std::move(root)) {}
  std::string read(const std::string& relPath) const override;
  std::string describe(const std::string& relPath) const override;
  std::optional<AssetStamp> stamp(const std::string& relPath) const override { return assetFileStamp(root_, relPath); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};
