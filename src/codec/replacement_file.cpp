#include "codec/replacement_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelvane {
namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The permissions a file made by fopen would get.
mode_t ordinaryFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Failure systemFailure(int error) {
  return {FailureKind::CannotWrite, std::string(std::strerror(error))};
}

}  // namespace

Result<ReplacementFile> beginReplacement(const std::string& path) {
  if (path.empty()) return systemFailure(ENOENT);
  std::string pattern = folderOf(path) + "/.zelvane-save-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return systemFailure(errno);
  ReplacementFile file;
  file.temporaryPath = pattern;
  file.finalPath = path;
  file.stream = ::fchmod(fd, ordinaryFileMode()) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file.stream) {
    const int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return systemFailure(error);
  }
  return file;
}

Outcome commitReplacement(ReplacementFile& file) {
  if (!file.stream) return systemFailure(EBADF);
  int error = 0;
  auto check = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
  };
  errno = 0;
  check(std::fflush(file.stream) == 0 && !std::ferror(file.stream));
  check(::fdatasync(::fileno(file.stream)) == 0);
  check(std::fclose(file.stream) == 0);
  file.stream = nullptr;
  if (error == 0) check(std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) == 0);
  if (error != 0) {
    ::unlink(file.temporaryPath.c_str());
    return systemFailure(error);
  }
  return Done{};
}

void abandonReplacement(ReplacementFile& file) {
  if (file.stream) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
}

}  // namespace zelvane
