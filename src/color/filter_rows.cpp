#include "color/filter_rows.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "color/filter_wedges.h"

namespace zelvane {

// ---- The plain kernels -----------------------------------------------------

namespace {

// Rows are read and written four bytes at a time as little-endian words.
static_assert(std::endian::native == std::endian::little);

std::uint32_t loadWord(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

void storeWord(std::uint8_t* p, std::uint32_t word) { std::memcpy(p, &word, sizeof word); }

}  // namespace

// R,G,B,A: the alpha byte goes back as it was.
void filterRow32(std::uint8_t* p, int width, const GrayMask& mask) {
  int x = 0;
  for (; x + 4 <= width; x += 4, p += 16) {
    const std::uint32_t w0 = loadWord(p), w1 = loadWord(p + 4), w2 = loadWord(p + 8), w3 = loadWord(p + 12);
    const PackedColor c0 = mask.filter(w0 & 0xFFFFFFu);
    const PackedColor c1 = mask.filter(w1 & 0xFFFFFFu);
    const PackedColor c2 = mask.filter(w2 & 0xFFFFFFu);
    const PackedColor c3 = mask.filter(w3 & 0xFFFFFFu);
    storeWord(p, (w0 & 0xFF000000u) | c0);
    storeWord(p + 4, (w1 & 0xFF000000u) | c1);
    storeWord(p + 8, (w2 & 0xFF000000u) | c2);
    storeWord(p + 12, (w3 & 0xFF000000u) | c3);
  }
  for (; x < width; ++x, p += 4) {
    const std::uint32_t word = loadWord(p);
    storeWord(p, (word & 0xFF000000u) | mask.filter(word & 0xFFFFFFu));
  }
}

// R,G,B: four pixels fill three words; the last pixels of a row that do not
// make up a group of four go byte by byte.
void filterRow24(std::uint8_t* p, int width, const GrayMask& mask) {
  int x = 0;
  for (; x + 4 <= width; x += 4, p += 12) {
    const std::uint32_t w0 = loadWord(p), w1 = loadWord(p + 4), w2 = loadWord(p + 8);
    const PackedColor c0 = mask.filter(w0 & 0xFFFFFFu);
    const PackedColor c1 = mask.filter((w0 >> 24) | ((w1 & 0xFFFFu) << 8));
    const PackedColor c2 = mask.filter((w1 >> 16) | ((w2 & 0xFFu) << 16));
    const PackedColor c3 = mask.filter(w2 >> 8);
    storeWord(p, c0 | (c1 << 24));
    storeWord(p + 4, (c1 >> 8) | (c2 << 16));
    storeWord(p + 8, (c2 >> 16) | (c3 << 8));
  }
  for (; x < width; ++x, p += 3) {
    const PackedColor color = mask.filter(makeColor(p[0], p[1], p[2]));
    p[0] = static_cast<std::uint8_t>(redOf(color));
    p[1] = static_cast<std::uint8_t>(greenOf(color));
    p[2] = static_cast<std::uint8_t>(blueOf(color));
  }
}

// ---- The wedges ------------------------------------------------------------

namespace {

// Colors are reached by u = p / q (q > 0), which runs from -1 to 5 once round
// the circle as computeHue forms it: red largest, u = (g - b) / d; green
// largest (red not), u = (b - r) / d + 2; blue largest, u = (r - g) / d + 4,
// with d = max - min. One color for each u: spread q, smallest channel 0.
PackedColor colorAt(int p, int q) {
  if (p <= q) {  // red largest
    return p >= 0 ? makeColor(q, p, 0) : makeColor(q, 0, -p);
  }
  if (p <= 3 * q) {  // green largest
    const int n = p - 2 * q;
    return n >= 0 ? makeColor(0, q, n) : makeColor(-n, q, 0);
  }
  const int n = p - 4 * q;  // blue largest
  return n >= 0 ? makeColor(n, 0, q) : makeColor(0, -n, q);
}

// The hue at u = p / q counted on below 0 instead of wrapping to 359: from
// -60 at u = -1 up to 300 as u nears 5, never decreasing.
int unwrappedHueAt(int p, int q) {
  const int hue = computeHue(colorAt(p, q));
  return p < 0 && hue != 0 ? hue - 360 : hue;
}

// The least fraction p / q, q <= 255, whose unwrapped hue is at least `hue`.
// The fraction with a given denominator is found from the place of the
// boundary, hue - 1/2 degrees, give or take rounding.
void leastFractionWithHue(int hue, int& bestP, int& bestQ) {
  bestP = 5;
  bestQ = 1;
  for (int q = 1; q <= 255; ++q) {
    const int low = -q, high = 5 * q - 1;  // u = 5 belongs to no color
    const int scaled = (2 * hue - 1) * q;  // boundary * 120 q
    int p = std::clamp(scaled >= 0 ? scaled / 120 : -((-scaled + 119) / 120), low, high);
    if (unwrappedHueAt(p, q) >= hue) {
      while (p > low && unwrappedHueAt(p - 1, q) >= hue) --p;
    } else {
      while (p < high && unwrappedHueAt(p, q) < hue) ++p;
      if (unwrappedHueAt(p, q) < hue) continue;
    }
    if (p * bestQ < bestP * q) {
      bestP = p;
      bestQ = q;
    }
  }
}

// A direction in the plane of v = (r - g, g - b).
struct Ray {
  int x1, x2;
};

int cross(Ray a, Ray b) { return a.x1 * b.x2 - a.x2 * b.x1; }

Ray quarterTurn(Ray a) { return {-a.x2, a.x1}; }

std::uint32_t crossFactors(Ray a) {
  return static_cast<std::uint16_t>(-a.x2) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(a.x1)) << 16;
}

// The wedges from rays[i] to rays[i + 1] (the last to the first) for the i
// of `parity`, each cut into pieces of less than a half turn. False when
// there are more than kMaxGrayWedges.
bool addWedges(const std::vector<Ray>& rays, std::size_t parity, GrayWedges& wedges) {
  for (std::size_t i = parity; i < rays.size(); i += 2) {
    Ray from = rays[i];
    const Ray to = rays[(i + 1) % rays.size()];
    while (true) {
      const bool last = cross(from, to) > 0;
      const Ray end = last ? to : quarterTurn(from);
      if (wedges.count == kMaxGrayWedges) return false;
      wedges.from[static_cast<std::size_t>(wedges.count)] = crossFactors(from);
      wedges.to[static_cast<std::size_t>(wedges.count)] = crossFactors(end);
      ++wedges.count;
      if (last) break;
      from = end;
    }
  }
  return true;
}

}  // namespace

std::optional<GrayWedges> makeGrayWedges(const FilterSettings& settings) {
  // The outcome can change only where the hue does. Each unwrapped hue is
  // looked up at one color of spread 255 (each hue spans more than four
  // numerators there); where the outcome differs from the hue before, a ray
  // goes through the first color with that hue.
  std::vector<Ray> rays;
  std::optional<bool> gray;
  bool first = false;
  for (int hue = -60; hue <= 300; ++hue) {
    std::optional<bool> here;
    const int center = (hue * 17 + (hue >= 0 ? 2 : -2)) / 4;  // hue * 255 / 60, rounded
    for (int delta : {0, -1, 1, -2, 2, -3, 3}) {
      const int p = center + delta;
      if (p < -255 || p > 5 * 255 - 1 || unwrappedHueAt(p, 255) != hue) continue;
      here = hueTurnsGray(computeHue(colorAt(p, 255)), settings);
      break;
    }
    if (!here) continue;  // no color has this hue
    if (!gray) {
      first = *here;
    } else if (*here != *gray) {
      int p = 0, q = 1;
      leastFractionWithHue(hue, p, q);
      const PackedColor color = colorAt(p, q);
      rays.push_back({redOf(color) - greenOf(color), greenOf(color) - blueOf(color)});
    }
    gray = here;
  }
  // u = -1 and u near 5 both have hue 300, so the outcome changes an even
  // number of times round the circle. Between rays[i] and rays[i + 1] it is
  // `first` for odd i; the wedges are those of the gray colors or, when fewer,
  // those of the others.
  GrayWedges wedges;
  if (rays.empty()) {
    wedges.invert = first ? -1 : 0;
    return wedges;
  }
  if (rays.size() % 2 != 0) return std::nullopt;
  GrayWedges others;
  others.invert = -1;
  const bool grayFits = addWedges(rays, first ? 1 : 0, wedges);
  const bool othersFit = addWedges(rays, first ? 0 : 1, others);
  if (othersFit && (!grayFits || others.count < wedges.count)) return others;
  if (grayFits) return wedges;
  return std::nullopt;
}

bool grayWedgesDecide(const GrayWedges& wedges, int red, int green, int blue) {
  const int v1 = red - green, v2 = green - blue;
  bool inside = false;
  for (int i = 0; i < wedges.count; ++i) {
    const auto crossWith = [&](std::uint32_t f) {
      return static_cast<std::int16_t>(f & 0xFFFFu) * v1 + static_cast<std::int16_t>(f >> 16) * v2;
    };
    const std::size_t at = static_cast<std::size_t>(i);
    inside = inside || (crossWith(wedges.from[at]) >= 0 && crossWith(wedges.to[at]) < 0);
  }
  return inside != (wedges.invert != 0);
}

// ---- Choosing a path -------------------------------------------------------

const char* filterPathName(FilterPath path) {
  switch (path) {
    case FilterPath::Scalar: return "scalar";
    case FilterPath::Avx2: return "AVX2";
    case FilterPath::Avx512: return "AVX-512";
  }
  return "?";
}

bool filterPathAvailable(FilterPath path) {
  switch (path) {
    case FilterPath::Scalar: return true;
#if defined(__x86_64__) || defined(__i386__)
    case FilterPath::Avx2: return __builtin_cpu_supports("avx2");
    case FilterPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#endif
    default: return false;
  }
}

FilterPath chosenFilterPath() {
  const char* force = std::getenv("ZELVANE_FORCE_SCALAR");
  if (force && *force && std::strcmp(force, "0") != 0) return FilterPath::Scalar;
  return filterPathAvailable(FilterPath::Avx512) ? FilterPath::Avx512
         : filterPathAvailable(FilterPath::Avx2) ? FilterPath::Avx2
                                                 : FilterPath::Scalar;
}

namespace {

std::optional<GrayWedges> wedgesFor(FilterPath path, const FilterSettings& settings) {
  if (path == FilterPath::Scalar || !filterPathAvailable(path)) return std::nullopt;
  return makeGrayWedges(settings);
}

// The rows through the plain pass.
void filterPlainRows(std::uint8_t* firstRow, std::size_t stride, int width, int rows, int bytesPerPixel,
                     const GrayMask& mask) {
  for (int y = 0; y < rows; ++y, firstRow += stride) {
    if (bytesPerPixel == 4) {
      filterRow32(firstRow, width, mask);
    } else {
      filterRow24(firstRow, width, mask);
    }
  }
}

// The rows through the vector path of `wedges`.
void filterVectorRows(FilterPath path, const GrayWedges& wedges, std::uint8_t* firstRow, std::size_t stride, int width,
                      int rows, int bytesPerPixel) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
  // Rows without a gap between them are one long run of pixels.
  const bool packed = stride == rowBytes;
  const std::size_t spanPixels =
      packed ? static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) : static_cast<std::size_t>(width);
  const int spans = packed ? 1 : rows;
  for (int i = 0; i < spans; ++i, firstRow += stride) {
#if defined(__x86_64__) || defined(__i386__)
    if (path == FilterPath::Avx512) {
      filterSpanAvx512(firstRow, spanPixels, bytesPerPixel, wedges);
    } else {
      filterSpanAvx2(firstRow, spanPixels, bytesPerPixel, wedges);
    }
#endif
  }
}

// The wedges of a vector path, or the mask for the plain pass: the mask
// takes about a millisecond to build, and the vector paths need none.
std::variant<GrayWedges, GrayMask> decisionFor(FilterPath path, const FilterSettings& settings) {
  if (std::optional<GrayWedges> wedges = wedgesFor(path, settings)) return *wedges;
  return std::variant<GrayWedges, GrayMask>(std::in_place_type<GrayMask>, settings);
}

}  // namespace

void filterRows(FilterPath path, std::uint8_t* firstRow, std::size_t stride, int width, int rows, int bytesPerPixel,
                const FilterSettings& settings) {
  PreparedFilter(settings, path).filterRows(firstRow, stride, width, rows, bytesPerPixel);
}

PreparedFilter::PreparedFilter(const FilterSettings& settings, FilterPath path)
    : path_(path), decision_(decisionFor(path, settings)) {}

void PreparedFilter::filterRows(std::uint8_t* firstRow, std::size_t stride, int width, int rows,
                                int bytesPerPixel) const {
  if (width <= 0 || rows <= 0) return;
  if (const GrayWedges* wedges = std::get_if<GrayWedges>(&decision_)) {
    filterVectorRows(path_, *wedges, firstRow, stride, width, rows, bytesPerPixel);
  } else {
    filterPlainRows(firstRow, stride, width, rows, bytesPerPixel, std::get<GrayMask>(decision_));
  }
}

}  // namespace zelvane
