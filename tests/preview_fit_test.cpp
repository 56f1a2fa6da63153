// The preview's size: inside the 380 x 295 box, aspect kept, never enlarged.
#include "app/preview_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelvane {
namespace {

// The main window's preview box. Every table case without a box of its own, and the whole sweep
// below, fit into it.
constexpr PictureSize kBox{380, 295};

// Each row gives the expected fit. For example, 5640 x 3172 is wider than the box's shape, so the
// width becomes 380 and the height 3172 * 380 / 5640 = 213.7, which rounds to 214.
TEST(PreviewFit, SizesOfTheFitTable) {
  const struct Case {
    PictureSize picture, fitted;
    const char* why;
    // Defaults to kBox, so only the last three rows name another box.
    PictureSize box = kBox;
  } cases[] = {
      {{5640, 3172}, {380, 214}, "wide photo: the width touches"},
      {{800, 600}, {380, 285}, "4:3"},
      {{600, 800}, {221, 295}, "3:4 portrait: the height touches"},
      {{4032, 3024}, {380, 285}, "phone photo"},
      {{3024, 4032}, {221, 295}, "phone photo held upright"},
      {{400, 200}, {380, 190}, "a little too wide, never enlarged"},
      {{870, 300}, {380, 131}, "wide and low"},
      {{1000, 1000}, {295, 295}, "square"},
      {{380, 295}, {380, 295}, "exactly the box"},
      {{1, 1}, {1, 1}, "one pixel"},
      {{381, 1}, {380, 1}, "a line never shrinks below one pixel"},
      {{30000, 1}, {380, 1}, "a long line"},
      {{1, 30000}, {1, 295}, "a tall line"},
      {{200, 100}, {200, 100}, "inside the box: its own size"},
      {{380, 296}, {379, 295}, "one pixel too high"},
      {{760, 295}, {380, 148}, "147.5 goes to even"},
      {{760, 293}, {380, 146}, "146.5 goes to even"},
      // The box given, not the main window's.
      {{380, 295}, {129, 100}, "another box: the height touches", {200, 100}},
      {{300, 400}, {75, 100}, "another box: portrait", {200, 100}},
      {{150, 90}, {150, 90}, "another box: inside", {200, 100}},
  };
  for (const Case& c : cases) {
    // The trace names the picture, the box and the reason, so a failing row can be told apart from
    // the others.
    SCOPED_TRACE(testing::Message() << c.picture.width << " x " << c.picture.height << " in " << c.box.width << " x "
                                    << c.box.height << ": " << c.why);
    EXPECT_EQ(fittedPreviewSize(c.picture, c.box), c.fitted);
  }
}

// The other side, as the exact quotient rounded half to even: long double
// division of these integers is exact at every half, and a quotient that is
// not a half lies at least 1/8000 away from one.
int roundedSide(long long side, long long boxSide, long long touching) {
  // Multiplies before dividing, so the quotient is rounded only once. For example, 293 * 380 / 760
  // = 146.5, which nearbyint in the default rounding mode takes to 146.
  const long double exact = static_cast<long double>(side) * boxSide / touching;
  // A side never drops to zero. For a 30000 x 1 line, 1 * 380 / 30000 = 0.013 rounds to 0 and is
  // raised to 1.
  return std::max(1, static_cast<int>(std::nearbyint(exact)));
}

// Checks all 16 million sizes from 1 x 1 to 4000 x 4000 against a rule worked out separately in
// long double.
TEST(PreviewFit, EverySizeUpTo4000FitsTheBoxAsTheExactRuleSays) {
  int bad = 0;
  // Stops after five failures, so a broken fit does not flood the output.
  for (int w = 1; w <= 4000 && bad < 5; ++w) {
    for (int h = 1; h <= 4000 && bad < 5; ++h) {
      PictureSize expected{w, h};
      // A picture that fits on both sides keeps its own size. It is shrunk only when one side is
      // too large.
      if (w > kBox.width || h > kBox.height) {
        // The width touches when the height at full width still fits. Otherwise the height
        // touches. For 600 x 800, 800 * 380 / 600 = 506.7 is over 295, so the width is 600 * 295 /
        // 800 = 221.25, giving 221.
        const long double heightAtFullWidth = static_cast<long double>(h) * kBox.width / w;
        expected = heightAtFullWidth <= kBox.height ? PictureSize{kBox.width, roundedSide(h, kBox.width, w)}
                                                    : PictureSize{roundedSide(w, kBox.height, h), kBox.height};
      }
      const PictureSize got = fittedPreviewSize({w, h}, kBox);
      // Checked apart from the expected size, so a wrong expectation cannot hide a result outside
      // the box or below one pixel.
      const bool inside = got.width >= 1 && got.height >= 1 && got.width <= kBox.width && got.height <= kBox.height;
      if (got != expected || !inside) {
        ++bad;
        ADD_FAILURE() << w << " x " << h << " gives " << got.width << " x " << got.height << ", expected "
                      << expected.width << " x " << expected.height;
      }
    }
  }
}

}  // namespace
}  // namespace zelvane
