// Loaded with LD_PRELOAD into the program under test: unnamed files
// (O_TMPFILE) are refused with EOPNOTSUPP, as on a file system that has none
// (FUSE, vfat), so that a save takes its named way.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool asksForUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t modeArgument(int flags, va_list& arguments) {
  return (flags & O_CREAT) != 0 || asksForUnnamed(flags) ? va_arg(arguments, mode_t) : 0;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (asksForUnnamed(flags)) return errno = EOPNOTSUPP, -1;
  return reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, "open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (asksForUnnamed(flags)) return errno = EOPNOTSUPP, -1;
  return reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, "open64"))(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (asksForUnnamed(flags)) return errno = EOPNOTSUPP, -1;
  return reinterpret_cast<OpenAtFunction>(::dlsym(RTLD_NEXT, "openat"))(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (asksForUnnamed(flags)) return errno = EOPNOTSUPP, -1;
  return reinterpret_cast<OpenAtFunction>(::dlsym(RTLD_NEXT, "openat64"))(folder, path, flags, mode);
}

}  // extern "C"
