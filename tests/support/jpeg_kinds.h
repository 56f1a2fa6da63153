#pragma once
// The kinds of JPEG that stream a band of rows at a time (baseline 4:2:0,
// 4:2:2 and 4:4:4, progressive, gray, CMYK, cut short), as one table for the
// tests that check every way rows reach the encoder or the preview.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "color/filter_pass.h"
#include "formats/picture_file.h"
#include "save/filtered_save.h"
#include "support/exif_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"

namespace zelvane {

// Colored blocks with a little noise, in the recipe's input color space.
inline Bytes samplesFor(const JpegRecipe& recipe) {
  const Bytes rgb = rgbBytesOf(blockPixels(recipe.width, recipe.height));
  Bytes samples;
  std::uint32_t seed = 11;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const std::uint8_t noise = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 28);
    const std::uint8_t r = rgb[i] ^ noise, g = rgb[i + 1] ^ noise, b = rgb[i + 2] ^ noise;
    if (recipe.components == 1) samples.push_back(g);
    else if (recipe.components == 4) samples.insert(samples.end(), {r, g, b, static_cast<std::uint8_t>(255 - g / 2)});
    else samples.insert(samples.end(), {r, g, b});
  }
  return samples;
}

struct StreamCase {
  const char* name;
  JpegRecipe recipe;
  std::vector<std::uint8_t> exif;  // empty: none
  bool cutShort = false;
};

inline std::vector<StreamCase> streamCases() {
  JpegRecipe photo;
  photo.width = 1030;  // several bands of rows, the last one short
  photo.height = 203;
  photo.quality = 90;
  photo.iccProfile = Bytes(900, 0x3C);
  std::vector<StreamCase> cases;
  auto add = [&](const char* name, auto change, Bytes exif = {}, bool cut = false) {
    StreamCase c{name, photo, std::move(exif), cut};
    change(c.recipe);
    cases.push_back(std::move(c));
  };
  ExifRecipe upright;
  ExifRecipe broken;
  broken.orientation = 9;  // out of range: taken as upright
  add(
      "baseline 4:2:0, EXIF upright, ICC", [](JpegRecipe&) {}, buildExif(upright));
  add("progressive", [](JpegRecipe& r) { r.progressive = true; });
  add("4:2:2", [](JpegRecipe& r) { r.lumaSampling[1] = 1; });
  add("4:4:4", [](JpegRecipe& r) { r.lumaSampling[0] = r.lumaSampling[1] = 1; });
  add("gray", [](JpegRecipe& r) {
    r.components = 1;
    r.input = r.stored = JCS_GRAYSCALE;
  });
  add("CMYK (Adobe, YCCK)", [](JpegRecipe& r) {
    r.components = 4;
    r.input = JCS_CMYK;
    r.stored = JCS_YCCK;
  });
  add(
      "EXIF orientation broken", [](JpegRecipe&) {}, buildExif(broken));
  add(
      "cut short", [](JpegRecipe&) {}, buildExif(upright), true);
  add(
      "progressive, cut short", [](JpegRecipe& r) { r.progressive = true; }, {}, true);
  return cases;
}

inline Bytes fileOf(const StreamCase& c) {
  JpegRecipe recipe = c.recipe;
  if (!c.exif.empty()) recipe.markers.push_back({JPEG_APP0 + 1, c.exif});
  Bytes file = makeJpeg(recipe, samplesFor(recipe));
  if (c.cutShort) file.resize(file.size() * 3 / 5);
  return file;
}

inline FilterSettings pickSettings() {
  FilterSettings settings = keepAllBut({ColorClass::Green, ColorClass::Blue});
  settings.correction = true;
  settings.band = {10, 50};
  return settings;
}

// What Save writes from the whole picture, filtered on its way out (as the
// window saves a picture it holds whole).
inline Bytes savedWhole(const std::string& input, const std::string& output, const FilterSettings& settings) {
  const Result<Picture> picture = loadPictureFile(input);
  EXPECT_TRUE(picture.ok()) << picture.failure().reason;
  if (!picture) return {};
  EXPECT_TRUE(writeFilteredJpeg(output, *picture, settings, 80, ExistingName::Replace).ok());
  return readFile(output);
}

}  // namespace zelvane
