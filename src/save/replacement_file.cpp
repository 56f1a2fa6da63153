#include "save/replacement_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "core/errno_text.h"
#include "core/file_owners.h"
#include "save/save_leftovers.h"

namespace zelvane {
namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Failure cannotWrite(int error) { return {FailureKind::CannotWrite, errnoText(error), error}; }

// errno as a failure's cause: EIO where a call failed without saying why.
int errnoOrEio() { return errno != 0 ? errno : EIO; }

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

// Links the unnamed file `fd` under a free temporary name beside the target:
// 0 and the name, or the system's error.
int linkTemporaryName(const std::string& path, int fd, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folderOf(path) + "/" + ownSavePrefix() + std::to_string(fd) + "-" + std::to_string(attempt);
    if (linkUnnamed(fd, candidate) == 0) {
      name = std::move(candidate);
      return 0;
    }
    if (errno != EEXIST) return errnoOrEio();
  }
  return EEXIST;
}

// The replaced file's owner is given to the new file (root may), so that
// root's --overwrite in another user's folder leaves that user's file; where
// the owner cannot be kept, no one but the new owner may write it, whatever
// the old file allowed its group and others. The mode to give the new file.
mode_t keptMode(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  struct stat now {};
  if (::fstat(fd, &now) != 0) return mode & ~mode_t{S_IWGRP | S_IWOTH};
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return mode;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) mode &= ~mode_t{S_IWGRP | S_IWOTH};
  return mode;
}

}  // namespace

Result<ReplacementFile> ReplacementFile::begin(const std::string& path, ExistingName existing) {
  if (path.empty()) return cannotWrite(ENOENT);
  // From here on `file` removes whatever it names when a failure leaves.
  ReplacementFile file(path, existing);
  // The kernel applies the umask to an unnamed file's mode itself.
  FileDescriptor fd(::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (!unnamedFilesUnsupported(errno)) return cannotWrite(errno);
    std::string pattern = folderOf(path) + "/" + ownSavePrefix() + "XXXXXX";
    fd.reset(::mkstemp(pattern.data()));
    if (!fd.valid()) return cannotWrite(errno);
    file.temporaryPath_ = std::move(pattern);
    if (::fchmod(fd.get(), 0666 & ~currentUmask()) != 0) return cannotWrite(errno);
  }
  // Held until the file is closed: a clean-up by another run leaves a
  // locked file alone, whatever its name says (see save_leftovers.h).
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  file.stream_ = fd.intoStream("wb");
  if (!file.stream_) return cannotWrite(errno);
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : stream_(std::move(other.stream_)),
      finalPath_(std::move(other.finalPath_)),
      temporaryPath_(std::exchange(other.temporaryPath_, {})),
      existing_(other.existing_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    abandon();
    stream_ = std::move(other.stream_);
    finalPath_ = std::move(other.finalPath_);
    temporaryPath_ = std::exchange(other.temporaryPath_, {});
    existing_ = other.existing_;
  }
  return *this;
}

// Gives the synced file its final name: 0, or the system's error; `taken`
// when something has that name and is to be kept.
int ReplacementFile::giveName(int fd, bool& taken) {
  if (temporaryPath_.empty() && existing_ == ExistingName::Keep) {
    // The link itself refuses a taken name: nothing made in between is lost.
    if (linkUnnamed(fd, finalPath_) == 0) return 0;
    taken = errno == EEXIST;
    return taken ? 0 : errnoOrEio();
  }
  if (temporaryPath_.empty()) {
    if (const int error = linkTemporaryName(finalPath_, fd, temporaryPath_)) return error;
  }
  const int moved = existing_ == ExistingName::Keep ? renameKeeping(temporaryPath_, finalPath_)
                                                    : std::rename(temporaryPath_.c_str(), finalPath_.c_str());
  if (moved == 0) {
    temporaryPath_.clear();
    return 0;
  }
  taken = errno == EEXIST;
  return taken ? 0 : errnoOrEio();
}

Outcome ReplacementFile::commit() {
  if (!stream_) return cannotWrite(EBADF);
  const int fd = ::fileno(stream_.get());
  int error = 0;
  auto check = [&error](bool ok) {
    if (!ok && error == 0) error = errnoOrEio();
  };
  errno = 0;
  check(std::fflush(stream_.get()) == 0 && !std::ferror(stream_.get()));
  if (error == 0 && existing_ == ExistingName::Replace) {
    // The replaced file's own permission bits (a symbolic link is replaced,
    // not its target, so its target's are not taken), never setuid, setgid
    // or sticky: a filtered photo is no program.
    struct stat old {};
    if (::lstat(finalPath_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) check(::fchmod(fd, keptMode(fd, old)) == 0);
  }
  check(::fdatasync(fd) == 0);
  bool taken = false;
  if (error == 0) error = giveName(fd, taken);
  check(stream_.close() == 0);
  abandon();  // the temporary name, when the file did not take its own
  if (taken) return nameTaken();
  if (error != 0) return cannotWrite(error);
  return Done{};
}

void ReplacementFile::abandon() {
  stream_.close();
  if (!temporaryPath_.empty()) ::unlink(std::exchange(temporaryPath_, {}).c_str());
}

}  // namespace zelvane
