#include "batch/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvane {
namespace {

constexpr int kBarWidth = 24;

std::string clockTime(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string progressLine(const BatchProgress& progress) {
  const int total = progress.total > 0 ? progress.total : 1;
  const int filled = std::clamp(kBarWidth * progress.done / total, 0, kBarWidth);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(kBarWidth - filled), '-');
  line += "]  ";
  char counts[96];
  const double rate = progress.seconds > 0 ? progress.megapixels / progress.seconds : 0;
  std::snprintf(counts, sizeof counts, "%d/%d files  %.1f MP/s  ", progress.done, progress.total, rate);
  line += counts;
  if (progress.done == 0) return line + "-:-- left";
  return line + clockTime(progress.seconds / progress.done * (progress.total - progress.done)) + " left";
}

}  // namespace zelvane
