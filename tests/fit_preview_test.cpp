// The size a picture's preview gets in the preview box.
#include "app/preview_fit.h"

#include <gtest/gtest.h>

namespace zelvane {
namespace {

// One row of the table: the picture's size, the size the fitted preview must have, and a reason
// shown when the row fails. The box is 380 x 295 unless the row gives its own.
struct FitCase {
  PictureSize picture;
  PictureSize fitted;
  const char* why;
  PictureSize box{380, 295};
};

// Pictures that reach past the box or are enlarged get their other side from a ratio, rounded half
// to even. For 800 x 600, the height becomes 295 and the width 800 / 600 * 295 = 393.33, so 393.
// The "quotient first" rows need the ratio taken before the multiplication: 870 / 300 * 295 gives
// 855.4999…, which rounds to 855, where 870 * 295 / 300 would be exactly 855.5.
constexpr FitCase kFitCases[] = {
    {{380, 295}, {380, 295}, "exactly the box"},
    {{381, 295}, {381, 295}, "landscape rule gives the same size"},
    {{380, 296}, {379, 295}, "one pixel too high"},
    {{296, 296}, {295, 295}, "square"},
    {{295, 296}, {380, 381}, "portrait just over the height"},
    {{800, 600}, {393, 295}, "landscape overflows the width"},
    {{1920, 1080}, {524, 295}, "full HD"},
    {{400, 200}, {590, 295}, "wide picture is enlarged"},
    {{600, 800}, {380, 507}, "portrait"},
    {{1080, 1920}, {380, 676}, "tall portrait"},
    {{300, 400}, {380, 507}, "narrow portrait is enlarged"},
    {{200, 100}, {200, 100}, "inside the box"},
    {{0, 0}, {0, 0}, "no picture"},
    {{444, 296}, {442, 295}, "442.5 goes to even"},
    {{740, 296}, {738, 295}, "737.5 goes to even"},
    {{384, 432}, {380, 428}, "427.5 goes to even"},
    {{760, 761}, {380, 380}, "380.5 goes to even"},
    {{1000, 1001}, {380, 380}, "nearly square portrait"},
    {{1001, 1000}, {295, 295}, "nearly square landscape"},
    {{381, 380}, {296, 295}, "nearly square, just wider"},
    {{870, 300}, {855, 295}, "quotient first: 855.4999999999999, not 855.5"},
    {{400, 530}, {380, 503}, "quotient first: 503.49999999999994"},
    // The box given, not the main window's.
    {{380, 295}, {129, 100}, "another box: landscape", {200, 100}},
    {{300, 400}, {200, 267}, "another box: portrait", {200, 100}},
    {{150, 90}, {150, 90}, "another box: inside", {200, 100}},
};

TEST(FitPreview, SizesFollowTheFitRule) {
  for (const FitCase& c : kFitCases) {
    // Every row runs inside one test, so the trace names the picture, the box and the reason of
    // the row that failed.
    SCOPED_TRACE(testing::Message() << c.picture.width << " x " << c.picture.height << " in " << c.box.width
                                    << " x " << c.box.height << ": " << c.why);
    const PictureSize size = fittedPreviewSize(c.picture, c.box);
    EXPECT_EQ(size.width, c.fitted.width);
    EXPECT_EQ(size.height, c.fitted.height);
  }
}

}  // namespace
}  // namespace zelvane
