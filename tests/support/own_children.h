#pragma once
// The processes this one started and has not reaped, from /proc: to show
// that a child killed or crashed was reaped (no zombie) and that children
// are reused.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelvane {

struct OwnChild {
  pid_t pid = 0;
  char state = '?';  // R running, S sleeping, Z ended and not reaped, ...
};

inline std::vector<OwnChild> ownChildren() {
  std::vector<OwnChild> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = '?';
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid())
      children.push_back({static_cast<pid_t>(std::stol(name)), state});
  }
  return children;
}

}  // namespace zelvane
