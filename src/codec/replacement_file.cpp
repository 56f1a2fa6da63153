#include "codec/replacement_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "codec/save_leftovers.h"

namespace zelvane {
namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Failure systemFailure(int error) { return {FailureKind::CannotWrite, std::string(std::strerror(error))}; }

Failure nameTaken() { return {FailureKind::NameTaken, "something of that name exists already"}; }

// The process's umask as the kernel reports it: read, never set, so that no
// other thread sees it change.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// Where unnamed files are refused (some file systems), a named one.
bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Gives the unnamed file `fd` the name `target`; EEXIST when one exists.
int linkUnnamed(int fd, const std::string& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
}

// Renames without replacing: EEXIST when the name is taken.
int renameKeeping(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without RENAME_NOREPLACE: a hard link refuses a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

// A free temporary name beside the target for the file `fd`.
Result<std::string> temporaryNameFor(const std::string& path, int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folderOf(path) + "/" + ownSavePrefix() + std::to_string(fd) + "-" + std::to_string(attempt);
    if (linkUnnamed(fd, name) == 0) return name;
    if (errno != EEXIST) return systemFailure(errno);
  }
  return systemFailure(EEXIST);
}

}  // namespace

Result<ReplacementFile> beginReplacement(const std::string& path, ExistingName existing) {
  if (path.empty()) return systemFailure(ENOENT);
  ReplacementFile file;
  file.finalPath = path;
  file.existing = existing;
  // The kernel applies the umask to an unnamed file's mode itself.
  int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (!unnamedFilesUnsupported(errno)) return systemFailure(errno);
    std::string pattern = folderOf(path) + "/" + ownSavePrefix() + "XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) return systemFailure(errno);
    file.temporaryPath = pattern;
    if (::fchmod(fd, 0666 & ~currentUmask()) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return systemFailure(error);
    }
  }
  // Held until the file is closed: a clean-up by another run leaves a
  // locked file alone, whatever its name says (see save_leftovers.h).
  ::flock(fd, LOCK_EX | LOCK_NB);
  file.stream = ::fdopen(fd, "wb");
  if (!file.stream) {
    const int error = errno;
    ::close(fd);
    if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
    return systemFailure(error);
  }
  return file;
}

Outcome commitReplacement(ReplacementFile& file) {
  if (!file.stream) return systemFailure(EBADF);
  const int fd = ::fileno(file.stream);
  int error = 0;
  auto check = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
  };
  errno = 0;
  check(std::fflush(file.stream) == 0 && !std::ferror(file.stream));
  if (error == 0 && file.existing == ExistingName::Replace) {
    // The replaced file's own permission bits (a symbolic link is replaced,
    // not its target, so its target's are not taken), never setuid, setgid
    // or sticky: a filtered photo is no program.
    struct stat old {};
    if (::lstat(file.finalPath.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      check(::fchmod(fd, old.st_mode & 0777) == 0);
  }
  check(::fdatasync(fd) == 0);
  bool taken = false;
  if (error == 0) {
    if (file.temporaryPath.empty() && file.existing == ExistingName::Keep) {
      // The link itself refuses a taken name: nothing made in between is lost.
      if (linkUnnamed(fd, file.finalPath) != 0) {
        if (errno == EEXIST) taken = true;
        else check(false);
      }
    } else {
      if (file.temporaryPath.empty()) {
        Result<std::string> named = temporaryNameFor(file.finalPath, fd);
        if (named) file.temporaryPath = *named;
        else error = EIO;
      }
      if (error == 0) {
        const int moved = file.existing == ExistingName::Keep
                              ? renameKeeping(file.temporaryPath, file.finalPath)
                              : std::rename(file.temporaryPath.c_str(), file.finalPath.c_str());
        if (moved == 0) file.temporaryPath.clear();
        else if (errno == EEXIST) taken = true;
        else check(false);
      }
    }
  }
  check(std::fclose(file.stream) == 0);
  file.stream = nullptr;
  if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
  if (taken) return nameTaken();
  if (error != 0) return systemFailure(error);
  return Done{};
}

void abandonReplacement(ReplacementFile& file) {
  if (file.stream) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
}

}  // namespace zelvane
