/*
 * Builds one progress line from count, speed and time-left texts, then picks the longest form that
 * fits the width. The forms are tried in order: full text with bar, brief text with bar, brief
 * text alone, then the count cut to fit.
 */
#include "batch/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvane {
namespace {

constexpr int kBarWidth = 24;
constexpr int kShortestBar = 8;
constexpr int kUnknownColumns = 80;

std::string clockTime(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  // Hours appear only from 3600 s: 42 s gives "0:42", 3725 s gives "1:02:05".
  if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string bar(const BatchProgress& progress, int width) {
  const int total = progress.total > 0 ? progress.total : 1;
  // Integer division rounds the bar down: 24 columns at 12 of 40 fill 7.
  const int filled = std::clamp(width * progress.done / total, 0, width);
  std::string text = "[";
  text.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(width - filled), '-');
  return text + "]  ";
}

}  // namespace

std::string progressLine(const BatchProgress& progress, int columns) {
  const int room = (columns > 0 ? columns : kUnknownColumns) - 1;
  const bool known = progress.total >= 0;
  char text[96];
  const double rate = progress.seconds > 0 ? progress.megapixels / progress.seconds : 0;
  if (known) std::snprintf(text, sizeof text, "%d/%d", progress.done, progress.total);
  else std::snprintf(text, sizeof text, "%d", progress.done);
  const std::string count = text;
  std::snprintf(text, sizeof text, "  %.1f MP/s", rate);
  const std::string speed = text;
  // Time per file so far times the files left: 12 done in 18 s out of 40 gives 1.5 × 28 = 42 s.
  // With none done it shows "-:--".
  const std::string left =
      !known ? ""
      : progress.done == 0
          ? "  -:-- left"
          : "  " + clockTime(progress.seconds / progress.done * (progress.total - progress.done)) + " left";

  // The longest form that fits.
  std::string full = count + " files" + speed + left;
  std::string brief = count + left;
  if (!known) {
    if (static_cast<int>(full.size()) <= room) return full;
    return count.substr(0, static_cast<std::size_t>(std::max(room, 0)));
  }
  const int barRoom = room - 4;  // the brackets and the two blanks after them
  // At 80 columns room is 79 and barRoom 75. The full text "12/40 files  31.2 MP/s  0:42 left" is
  // 33 long, which leaves 42, so the bar gets all 24 columns.
  if (barRoom - static_cast<int>(full.size()) >= kShortestBar)
    return bar(progress, std::min(kBarWidth, barRoom - static_cast<int>(full.size()))) + full;
  if (barRoom - static_cast<int>(brief.size()) >= kShortestBar)
    return bar(progress, std::min(kBarWidth, barRoom - static_cast<int>(brief.size()))) + brief;
  if (static_cast<int>(brief.size()) <= room) return brief;
  return count.substr(0, static_cast<std::size_t>(std::max(room, 0)));
}

}  // namespace zelvane
