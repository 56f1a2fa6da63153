// Files read through Qt's readers that claim more than their size can hold:
// float TIFF (16 bytes a pixel in Qt's image), 16-bit PNG (8), strips that
// all point at the same bytes. Each is refused from its header, or loads
// holding no more memory than its budget: each decode runs in a child
// process, whose resident size is weighed as in the hostile-files test.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "formats/picture_file.h"
#include "platform/qt/qt_image_formats.h"
#include "support/hostile_files.h"
#include "support/load_in_child.h"
#include "support/qt_format_files.h"

// Freed memory goes back to use at once, as with the system's allocator:
// AddressSanitizer's quarantine would keep every row the decode frees
// resident, and weigh it as if it were held.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }

namespace zelvane {
namespace {

constexpr long kMegabyte = 1024;  // in kilobytes
constexpr int kLoads = -1;
constexpr int kTooLarge = static_cast<int>(FailureKind::TooLarge);
constexpr int kDamaged = static_cast<int>(FailureKind::Damaged);

Bytes tiff(std::uint32_t width, std::uint32_t height, unsigned samples, unsigned bits, bool floating) {
  TiffRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.samples = samples;
  recipe.bits = bits;
  recipe.floating = floating;
  recipe.rowsPerStrip = 64;
  return tiffFile(recipe);
}

// Decodes `file` in a child, after a small file of each format has loaded
// Qt's plugins there, so that only the decode's own memory is weighed.
LoadEnd decodeInChild(const Bytes& file, const DecodeBudget& budget) {
  std::optional<QtImageFormats> formats;
  return loadInChild([&] { return decodePicture(file, budget, &*formats); },
                     [&] {
                       formats.emplace();
                       for (const Bytes& small : {tiff(8, 8, 4, 32, true), png16File(8, 8, true)})
                         if (!decodePicture(small, budget, &*formats))
                           return std::string("-3 0 a small file did not load");
                       return std::string();
                     });
}

struct QtHostileCase {
  const char* name;
  Bytes file;
  int kind;
  const char* said;  // part of the reason, or the loaded size
  long maxGrownKilobytes;
};

void expectEachEnds(const QtHostileCase* cases, std::size_t count, const DecodeBudget& budget) {
  for (std::size_t i = 0; i < count; ++i) {
    const QtHostileCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const LoadEnd load = decodeInChild(c.file, budget);
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, c.maxGrownKilobytes);
  }
}

// The files of the measured table, at the program's own budget: each under
// 1 MB, each refused before Qt decodes a row.
TEST(QtHostileFiles, SmallFilesThatClaimGigabytesAreRefusedFromTheirHeader) {
  const char* tooMuch = "far more than a file of its size can need";
  const QtHostileCase cases[] = {
      {"float RGBA TIFF, 7992 x 8000", floatTiffClaiming(7992, 8000), kTooLarge, tooMuch, 16 * kMegabyte},
      {"16-bit RGBA PNG, 7992 x 8000", png16File(7992, 8000, true, 999999), kTooLarge, tooMuch, 16 * kMegabyte},
      {"float RGBA TIFF, 5792 x 5792, one strip for every row", sameStripTiff(5792), kDamaged,
       "its strips or tiles overlap or repeat", 16 * kMegabyte},
  };
  for (const QtHostileCase& c : cases) ASSERT_LT(c.file.size(), 1000000u) << c.name;  // under 1 MB
  expectEachEnds(cases, std::size(cases), DecodeBudget{});
}

// Under a budget of 64 MB of working memory, pictures on either side of it:
// Qt's image in its own format (16 bytes a pixel for float, 8 for 16-bit, 4
// or 3 for 8-bit) and ours beside it (4 bytes a pixel with alpha, else 3). The one inside loads within the budget.
TEST(QtHostileFiles, EachFormatIsWeighedByWhatQtDecodesItInto) {
  DecodeBudget budget;
  budget.workingBytesAlwaysAllowed = std::uint64_t{64} << 20;
  const char* tooMuch = "far more than a file of its size can need";
  // AddressSanitizer's shadow adds an eighth to what is touched.
  const long withinBudget = 64 * kMegabyte * 9 / 8 + 2 * kMegabyte;
  const QtHostileCase cases[] = {
      {"float RGBA TIFF, 1800 x 1800", tiff(1800, 1800, 4, 32, true), kLoads, "1800x1800", withinBudget},
      {"float RGBA TIFF, 1900 x 1800", tiff(1900, 1800, 4, 32, true), kTooLarge, tooMuch, 16 * kMegabyte},
      {"16-bit RGBA PNG, 2300 x 2400", png16File(2300, 2400, true), kLoads, "2300x2400", withinBudget},
      {"16-bit RGBA PNG, 2400 x 2400", png16File(2400, 2400, true), kTooLarge, tooMuch, 16 * kMegabyte},
      {"16-bit RGB TIFF, 2300 x 2400", tiff(2300, 2400, 3, 16, false), kLoads, "2300x2400", withinBudget},
      {"8-bit RGB TIFF, 2000 x 4000", tiff(2000, 4000, 3, 8, false), kLoads, "2000x4000", withinBudget},
      {"8-bit RGB TIFF, 4000 x 4000", tiff(4000, 4000, 3, 8, false), kTooLarge, tooMuch, 16 * kMegabyte},
      {"float RGBA TIFF, 64 x 64, one strip for every row", sameStripTiff(64), kDamaged,
       "its strips or tiles overlap or repeat", 16 * kMegabyte},
  };
  expectEachEnds(cases, std::size(cases), budget);
}

// A TIFF's orientation tag turns the picture as its rows are copied: every
// stored row is the same run of colors, so each upright row or column shows
// which way the picture was turned.
TEST(QtReaders, ATiffsOrientationIsAppliedAsItsRowsAreCopied) {
  constexpr std::uint32_t kWidth = 6, kHeight = 4;
  Bytes row;
  for (std::uint32_t x = 0; x < kWidth; ++x) row.insert(row.end(), {std::uint8_t(40 * x), 7, std::uint8_t(200 - x)});
  const auto storedRed = [](std::uint32_t x) { return static_cast<int>(40 * x); };
  struct Case {
    int orientation;
    int width, height;
    int (*redAt)(int x, int y);  // the stored column each upright pixel shows
  };
  const Case cases[] = {
      {1, 6, 4, [](int x, int) { return x; }},     {2, 6, 4, [](int x, int) { return 5 - x; }},
      {3, 6, 4, [](int x, int) { return 5 - x; }}, {6, 4, 6, [](int, int y) { return y; }},
      {8, 4, 6, [](int, int y) { return 5 - y; }},
  };
  const QtImageFormats formats;
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    TiffRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.orientation = c.orientation;
    const Result<Picture> picture = decodePicture(tiffFile(recipe, row), DecodeBudget{}, &formats);
    ASSERT_TRUE(picture) << picture.failure().reason;
    ASSERT_EQ(picture->width(), c.width);
    ASSERT_EQ(picture->height(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(picture->row(y)[3 * x], storedRed(static_cast<std::uint32_t>(c.redAt(x, y)))) << x << "," << y;
  }
}

}  // namespace
}  // namespace zelvane
