// The preview after Test shows what Save writes: the saved JPEG, decoded and
// fitted to the preview box, equals the preview within JPEG's loss, however
// many Tests came before, on a crop of a photo-like scene (gradients, soft
// colored blobs, texture, sensor noise).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preview_fit.h"
#include "bench/real_photo.h"
#include "core/resample.h"
#include "formats/picture_file.h"
#include "support/command_fixture.h"
#include "support/picture_files.h"
#include "support/pictures.h"

namespace zelvane {
namespace {

// A 760 x 570 crop of the 3-megapixel scene around its blue, red and green
// blobs: the preview is the crop halved.
Pixels photoCrop() {
  const bench::PhotoSize scene{"3MP", 2000, 1500};
  const std::vector<std::uint8_t> raster = bench::makePhotoRaster(scene);
  constexpr int kLeft = 150, kTop = 180, kWidth = 760, kHeight = 570;
  Pixels crop{kWidth, kHeight, {}};
  for (int y = kTop; y < kTop + kHeight; ++y)
    for (int x = kLeft; x < kLeft + kWidth; ++x) {
      const std::uint8_t* p = raster.data() + (static_cast<std::size_t>(y) * scene.width + x) * 3;
      crop.colors.push_back(makeColor(p[0], p[1], p[2]));
    }
  return crop;
}

// How far two pictures of one size lie apart: the mean and the largest
// difference of a channel, over every pixel, and the share of pixels with a
// channel more than 32 levels off (a gray pixel where a colored one belongs).
struct Distance {
  double mean = 0;
  int largest = 0;
  double farShare = 0;
};
Distance distanceOf(const Pixels& a, const Pixels& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  Distance distance;
  long sum = 0, far = 0;
  for (std::size_t i = 0; i < std::min(a.colors.size(), b.colors.size()); ++i) {
    int worst = 0;
    for (int channel : {redOf(a.colors[i]) - redOf(b.colors[i]), greenOf(a.colors[i]) - greenOf(b.colors[i]),
                        blueOf(a.colors[i]) - blueOf(b.colors[i])}) {
      sum += std::abs(channel);
      worst = std::max(worst, std::abs(channel));
    }
    distance.largest = std::max(distance.largest, worst);
    far += worst > 32;
  }
  distance.mean = static_cast<double>(sum) / (3.0 * std::max<std::size_t>(a.colors.size(), 1));
  distance.farShare = static_cast<double>(far) / std::max<std::size_t>(a.colors.size(), 1);
  return distance;
}

class PreviewShowsSave : public CommandTest {};

TEST_F(PreviewShowsSave, ThePreviewAfterTestIsTheSavedFileFitted) {
  writeBmpFile(pathOf("crop.bmp"), photoCrop());
  openThroughDialog(pathOf("crop.bmp"));
  ASSERT_TRUE(state_.preview.has_value());
  ASSERT_EQ(state_.preview->size(), (PictureSize{380, 285}));

  // Red and orange kept first; then blue as well, which the scene's blue
  // blob needs to keep its color.
  toolkit_.tickOnly({KeepRed, KeepOrange});
  commands_.test();
  const Pixels firstTest = pixelsOf(*state_.preview);
  toolkit_.tickOnly({KeepRed, KeepOrange, KeepBlue});
  commands_.test();
  const Pixels shown = pixelsOf(*state_.preview);
  saveThroughDialog(pathOf("saved.jpg"));
  ASSERT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text;

  Result<Picture> saved = loadPictureFile(pathOf("saved.jpg"));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(saved.value().size(), (PictureSize{760, 570}));
  Result<Picture> savedFitted = resample(saved.value(), fittedPreviewSize(saved.value().size(), state_.previewBox));
  ASSERT_TRUE(savedFitted.ok());
  const Pixels savedPixels = pixelsOf(savedFitted.value());

  // JPEG at quality 80 moves a channel by about one level on average once
  // halved, and hardly a pixel far; the preview of the earlier Test, whose
  // blue blob is gray, lies far off over that blob.
  const Distance toSave = distanceOf(shown, savedPixels);
  const Distance toFirstTest = distanceOf(firstTest, savedPixels);
  std::printf("preview to saved: mean %.2f, largest %d, far %.3f %%; first Test to saved: mean %.2f, far %.3f %%\n",
              toSave.mean, toSave.largest, 100 * toSave.farShare, toFirstTest.mean, 100 * toFirstTest.farShare);
  EXPECT_LT(toSave.mean, 2.0);
  EXPECT_LT(toSave.farShare, 0.001);
  EXPECT_GT(toFirstTest.farShare, 0.02);
}

}  // namespace
}  // namespace zelvane
