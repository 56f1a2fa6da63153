/*
 * Path helpers on '/'-separated text. Trailing slashes are dropped before an existence check or
 * before the last part is taken.
 */
#include "app/file_names.h"

namespace zelvane {

bool isNameFree(FileSystem& files, const std::string& name) {
  std::string bare = name;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  return !files.exists(bare);
}

std::string extensionOf(const std::string& path) {
  // In "photo.j pg" the last mark is the blank, so there is no extension; in "/x/.jpg" a slash
  // comes right before the dot.
  const std::size_t mark = path.find_last_of("./\\ ");
  if (mark == std::string::npos || mark == 0 || path[mark] != '.') return "";
  if (path[mark - 1] == '/' || path[mark - 1] == '\\') return "";
  // The extension stops at a double quote, if the part holds one.
  const std::size_t end = path.find('"', mark + 1);
  return path.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
}

std::string toLowerText(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string baseNameOf(const std::string& path) {
  std::string bare = path;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  const std::size_t slash = bare.rfind('/');
  return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

}  // namespace zelvane
