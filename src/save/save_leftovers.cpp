#include "save/save_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace zelvane {
namespace {

constexpr std::string_view kSavePattern = ".zelvane-save-";

// The start time of process `pid` in clock ticks after boot (field 22 of
// /proc/PID/stat, after the command name in parentheses), or nothing when
// the process is gone or /proc cannot say.
std::optional<unsigned long long> startTimeOf(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');
  if (name == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  unsigned long long start = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start);
  if (error != std::errc()) return std::nullopt;
  return start;
}

bool procIsThere() {
  struct stat info {};
  return ::stat("/proc/self/stat", &info) == 0;
}

// Whether the process that named `name` (".zelvane-save-PID-START-...") is
// gone; false when the name is not of the pattern.
bool madeByAGoneProcess(std::string_view name) {
  if (!name.starts_with(kSavePattern)) return false;
  name.remove_prefix(kSavePattern.size());
  const std::size_t dash = name.find('-');
  const std::size_t secondDash = dash == std::string_view::npos ? dash : name.find('-', dash + 1);
  if (secondDash == std::string_view::npos) return false;
  const std::string_view pid = name.substr(0, dash);
  const std::string_view start = name.substr(dash + 1, secondDash - dash - 1);
  unsigned long long pidNumber = 0, startNumber = 0;
  if (std::from_chars(pid.data(), pid.data() + pid.size(), pidNumber).ptr != pid.data() + pid.size() ||
      std::from_chars(start.data(), start.data() + start.size(), startNumber).ptr != start.data() + start.size() ||
      pid.empty() || start.empty())
    return false;
  const std::optional<unsigned long long> running = startTimeOf(std::string(pid));
  return !running || *running != startNumber;
}

// Removes the entry when it is a file no one holds locked and still the one
// under that name.
bool removeIfUnlocked(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {
  }, named{};
  bool removed = false;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino)
    removed = ::unlinkat(folder, name, 0) == 0;
  ::close(fd);  // and with it the lock
  return removed;
}

}  // namespace

std::string ownSavePrefix() {
  const std::string pid = std::to_string(::getpid());
  const std::optional<unsigned long long> start = startTimeOf("self");
  return std::string(kSavePattern) + pid + "-" + std::to_string(start.value_or(0)) + "-";
}

int removeSaveLeftovers(const std::string& folder) {
  // Without /proc every process would look gone.
  if (!procIsThere()) return 0;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing))
    if (madeByAGoneProcess(entry->d_name) && removeIfUnlocked(::dirfd(listing), entry->d_name)) ++removed;
  ::closedir(listing);
  return removed;
}

}  // namespace zelvane
