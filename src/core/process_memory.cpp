/*
 * Estimates how much memory the process may still use, and turns the least of those figures into a
 * budget. The figures are available system memory, the room left under the memory cgroup limits it
 * sits in, and the room under its address-space and data rlimits. memoryCgroupFolders maps the
 * process's cgroup path onto the mounted hierarchy, preferring v2 and falling back to v1 with the
 * memory controller, and lists folders from the innermost up to the mount's top. cgroupRoom takes
 * the smallest room under any limit among them. Text is read whole, and the parsers give nothing
 * for missing text or a non-number.
 */
#include "core/process_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace zelvane {
namespace {

// A file that cannot be opened yields empty text, which the parsers below turn into nothing.
std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first whole number of the text, or nothing ("max", a missing file).
std::optional<std::uint64_t> numberIn(const std::string& text) {
  std::uint64_t value = 0;
  // from_chars takes no leading blanks, so they are skipped first; anything after the digits is
  // ignored, so "123 kB" gives 123.
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

// The value of a "key value" line of a /proc or memory.stat file.
std::optional<std::uint64_t> valueOf(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key, 0) == 0) return numberIn(line.substr(key.size()));
  return std::nullopt;
}

std::vector<std::string> fieldsOf(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// mountinfo writes a blank, a tab, a new line and a backslash as \040 and so on.
std::string unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded: "my\040disk" becomes "my disk".
    // Any other backslash is kept as it is.
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 4, value, 8);
      if (error == std::errc() && end == text.data() + i + 4) {
        plain += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

struct Mount {
  std::string root;   // the cgroup the mount shows at its top
  std::string point;  // where it is mounted
};

// The mount of the cgroup2 hierarchy, or of v1's hierarchy with the memory controller.
std::optional<Mount> cgroupMount(const std::string& mountinfo, bool version2) {
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    // Optional fields of varying count come before " - ", so each line is split there. Before it,
    // field 3 is the mount's root and field 4 its mount point. After it come the file system type,
    // the source and the super options, where v1 names its controllers. The first matching line
    // wins.
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const std::vector<std::string> before = fieldsOf(line.substr(0, dash), ' ');
    const std::vector<std::string> after = fieldsOf(line.substr(dash + 3), ' ');
    if (before.size() < 5 || after.size() < 3) continue;
    const bool found = version2 ? after[0] == "cgroup2" : after[0] == "cgroup" && [&] {
      for (const std::string& option : fieldsOf(after[2], ','))
        if (option == "memory") return true;
      return false;
    }();
    if (found) return Mount{unescaped(before[3]), unescaped(before[4])};
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t memoryBudget(const ProcessMemory& memory) {
  // Three quarters of the smallest figure, divided before multiplying so a value near the top of
  // the 64-bit range cannot wrap: 8 GiB of room gives a budget of 6 GiB.
  const std::uint64_t least = std::min({memory.available, memory.cgroupRoom, memory.addressRoom, memory.dataRoom});
  return least / 4 * 3;
}

CgroupFolders memoryCgroupFolders(const std::string& procCgroup, const std::string& mountinfo) {
  // "0::/path" for v2; "4:memory:/path" or "4:cpu,memory:/path" for v1.
  std::optional<std::string> v1Path, v2Path;
  std::istringstream lines(procCgroup);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    // Hierarchy 0 with no controllers gives the v2 path. Any line listing memory among its
    // controllers gives the v1 path, and a later such line replaces an earlier one.
    if (line.substr(0, first) == "0" && controllers.empty()) v2Path = path;
    for (const std::string& controller : fieldsOf(controllers, ','))
      if (controller == "memory") v1Path = path;
  }
  CgroupFolders cgroup;
  for (const bool version2 : {true, false}) {
    const std::optional<std::string>& path = version2 ? v2Path : v1Path;
    const std::optional<Mount> mount = path ? cgroupMount(mountinfo, version2) : std::nullopt;
    if (!mount) continue;
    // Inside a cgroup namespace the mount's root and the path may differ: a
    // path outside the mount's root is taken as the mount's top.
    std::string below;
    // With root "/user.slice" and path "/user.slice/app", below is "/app"; a path that does not
    // start with the root leaves below empty.
    if (mount->root == "/") below = *path;
    else if (path->rfind(mount->root, 0) == 0) below = path->substr(mount->root.size());
    std::vector<std::string> folders;
    // Folders run from the innermost up: point "/sys/fs/cgroup" with below "/a/b" gives ".../a/b",
    // then ".../a", then "/sys/fs/cgroup" itself.
    for (std::string at = below;;) {
      while (!at.empty() && at.back() == '/') at.pop_back();
      folders.push_back(mount->point + at);
      const std::size_t slash = at.rfind('/');
      if (at.empty() || slash == std::string::npos) break;
      at.resize(slash);
    }
    // v2 when this hierarchy has the memory controller's files.
    if (version2 && !std::ifstream(folders.front() + "/memory.current")) continue;
    cgroup.version2 = version2;
    cgroup.folders = std::move(folders);
    break;
  }
  return cgroup;
}

std::uint64_t cgroupRoom(const CgroupFolders& cgroup) {
  std::uint64_t least = kUncountable;
  const char* limitFile = cgroup.version2 ? "/memory.max" : "/memory.limit_in_bytes";
  const char* useFile = cgroup.version2 ? "/memory.current" : "/memory.usage_in_bytes";
  const char* cacheKey = cgroup.version2 ? "inactive_file " : "total_inactive_file ";
  for (const std::string& folder : cgroup.folders) {
    const std::optional<std::uint64_t> limit = numberIn(textOf(folder + limitFile));
    if (!limit) continue;  // "max", or no file (the hierarchy's top)
    // Inactive file cache counts as reclaimable, so it is taken off the usage, never below zero. A
    // limit of 1024 MiB with 700 MiB used and 200 MiB inactive leaves 524 MiB of room.
    std::uint64_t used = numberIn(textOf(folder + useFile)).value_or(0);
    used -= std::min(used, valueOf(textOf(folder + "/memory.stat"), cacheKey).value_or(0));
    least = std::min(least, *limit > used ? *limit - used : 0);
  }
  return least;
}

ProcessMemory readProcessMemory() {
  ProcessMemory memory;
  if (const std::optional<std::uint64_t> kilobytes = valueOf(textOf("/proc/meminfo"), "MemAvailable:"))
    memory.available = *kilobytes * 1024;
  memory.cgroupRoom = cgroupRoom(memoryCgroupFolders(textOf("/proc/self/cgroup"), textOf("/proc/self/mountinfo")));
  const std::string status = textOf("/proc/self/status");
  const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
  for (const auto& [resource, key] : limits) {
    rlimit limit{};
    // A failed call or an unlimited rlimit leaves its field at its default. Otherwise the room is
    // the limit less what VmSize or VmData already counts, given in kB.
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    const std::uint64_t mapped = valueOf(status, key).value_or(0) * 1024;
    const std::uint64_t room = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    (resource == RLIMIT_AS ? memory.addressRoom : memory.dataRoom) = room;
  }
  return memory;
}

}  // namespace zelvane
