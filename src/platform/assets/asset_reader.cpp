/*
 * Turns a path relative to the assets folder into file contents or a stamp through system calls. A
 * read goes to openAssetFile, which checks the path's text, resolves links and then checks the
 * opened file; its descriptor passes to readAssetDescriptor, which owns it from there. Failures on
 * that route throw AssetError, while the stamp route answers with none.
 */
#include "platform/assets/asset_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

std::string mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The absolute path with every link followed, or empty with errno set.
std::string resolved(const std::filesystem::path& p) {
  // Given a null buffer, realpath allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> r(realpath(p.c_str(), nullptr), &std::free);
  return r ? std::string(r.get()) : std::string();
}

}  // namespace

int openAssetFile(const std::filesystem::path& root, const std::string& relPath, size_t& size) {
  const std::filesystem::path rel(relPath);
  const std::string shown = (root / rel).string();
  // Refused before the disk is touched: c_str() would end the path at an embedded null, and a
  // rooted path would replace `root` in the join.
  if (relPath.empty() || relPath.find('\0') != std::string::npos || rel.has_root_name() || rel.has_root_directory())
    throw AssetError(shown, "not a path inside the assets folder");
  // Compares whole components: "a..b" passes, "a/../b" does not, even though it would stay inside.
  for (const auto& part : rel)
    if (part == "..") throw AssetError(shown, "not a path inside the assets folder");

  const std::string base = resolved(root);
  if (base.empty()) throw AssetError(shown, "the assets folder cannot be opened: " + std::string(std::strerror(errno)));
  // Both paths are resolved, so a root that is itself a link still matches as a prefix. The
  // separator test below tells siblings apart: with base "/a/assets", "/a/assets2/x" has '2' where
  // '/' must stand.
  const std::string full = resolved(root / rel);
  if (full.empty()) throw AssetError(shown, std::strerror(errno));
  // Links inside the folder are fine; one that leads out of it could reach any file on the device.
  if (full.size() <= base.size() || full.compare(0, base.size(), base) != 0 ||
      (base != "/" && full[base.size()] != '/'))
    throw AssetError(shown, "it leads outside the assets folder (to '" + full + "')");

  // Non-blocking so that a named pipe is refused at once rather than waited on for a writer.
  const int fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw AssetError(shown, std::strerror(errno));
  struct stat st {};
  // Asks the descriptor, not the path, so type and size belong to the very file that will be read.
  if (fstat(fd, &st) != 0) {
    // Saved first because close() may overwrite errno.
    const int e = errno;
    close(fd);
    throw AssetError(shown, std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw AssetError(shown, "not a regular file (" + kindOf(st.st_mode) + ")");
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxAssetBytes) {
    close(fd);
    throw AssetError(shown, "larger than the " + mib(kMaxAssetBytes) + " an asset file may be (" +
                                std::to_string(static_cast<long long>(st.st_size)) + " bytes)");
  }
  size = static_cast<size_t>(st.st_size);
  return fd;
}

std::string readAssetDescriptor(int fd, size_t size, const std::string& file) {
  // Closes the descriptor when readCapped throws as well as when it returns.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  return readCapped(size, file, [&](char* buf, size_t n) -> size_t {
    for (;;) {
      const ssize_t r = ::read(fd, buf, n);
      if (r >= 0) return static_cast<size_t>(r);
      // A read interrupted by a signal is tried again; 0 goes back to readCapped as the end of the
      // file.
      if (errno != EINTR) throw AssetError(file, std::strerror(errno));
    }
  });
}

std::optional<AssetStamp> assetFileStamp(const std::filesystem::path& root, const std::string& relPath) {
  const std::filesystem::path rel(relPath);
  if (relPath.empty() || relPath.find('\0') != std::string::npos || rel.has_root_name() || rel.has_root_directory())
    return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  struct stat st {};
  if (::stat((root / rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return AssetStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::string FileAssetReader::read(const std::string& relPath) const {
  size_t size = 0;
  const int fd = openAssetFile(root_, relPath, size);
  return readAssetDescriptor(fd, size, describe(relPath));
}

std::string FileAssetReader::describe(const std::string& relPath) const { return (root_ / relPath).string(); }
