// Picture as a value (small, and large in 2 MB pages): what a copy holds,
// when it shares pixels with its source and that a write through either side
// never shows in the other; and the flattening of 32-bit rows over white.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resample.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture whose every byte differs from its neighbours.
Picture variedPicture(int width, int height, PixelFormat format) {
  Result<Picture> made = Picture::make(width, height, format);
  EXPECT_TRUE(made.ok());
  Picture picture = std::move(made).value();
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (std::size_t x = 0; x < picture.stride(); ++x) p[x] = static_cast<std::uint8_t>(i++ * 7 + 3);
  }
  return picture;
}

Bytes bytesOf(const Picture& picture) {
  Bytes bytes;
  for (int y = 0; y < picture.height(); ++y)
    bytes.insert(bytes.end(), picture.row(y), picture.row(y) + picture.stride());
  return bytes;
}

TEST(Picture, MakeGivesTheSizeAndFormatAskedFor) {
  const struct {
    int width, height;
    PixelFormat format;
    std::size_t stride;
  } cases[] = {
      {5, 3, PixelFormat::Rgb, 15},
      {5, 3, PixelFormat::Rgba, 20},
      {1, 1, PixelFormat::Rgb, 3},
      {kMaxPictureSide, 1, PixelFormat::Rgba, 4u * kMaxPictureSide},
      {1, kMaxPictureSide, PixelFormat::Rgb, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Result<Picture> made = Picture::make(c.width, c.height, c.format);
    ASSERT_TRUE(made.ok()) << made.failure().reason;
    EXPECT_EQ(made->size(), (PictureSize{c.width, c.height}));
    EXPECT_EQ(made->format(), c.format);
    EXPECT_EQ(made->stride(), c.stride);
    EXPECT_EQ(made->byteCount(), c.stride * static_cast<std::size_t>(c.height));
    // Rows lie one stride apart in one block.
    EXPECT_EQ(made->row(c.height - 1) - made->row(0), static_cast<std::ptrdiff_t>(c.stride) * (c.height - 1));
  }
}

TEST(Picture, MakeRefusesSidesOutsideOneToTheLargest) {
  const struct {
    int width, height;
  } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {kMaxPictureSide + 1, 1}, {1, kMaxPictureSide + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Result<Picture> made = Picture::make(c.width, c.height, PixelFormat::Rgb);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.failure().kind, FailureKind::TooLarge);
    EXPECT_FALSE(made.failure().reason.empty());
  }
}

// A picture over memory made elsewhere reads that memory, frees it through
// its owner's deleter when the last copy goes, and is refused when the memory
// is shorter than its rows or a side is out of range.
TEST(Picture, OverGivenMemoryReadsItAndFreesItWithTheLastCopy) {
  bool freed = false;
  {
    PixelMemory memory(new std::uint8_t[2 * 3 * 4], [&freed](std::uint8_t* p) {
      freed = true;
      delete[] p;
    });
    for (int i = 0; i < 24; ++i) memory[i] = static_cast<std::uint8_t>(i);
    Result<Picture> made = Picture::over(2, 3, PixelFormat::Rgba, memory, 24);
    ASSERT_TRUE(made.ok());
    memory.reset();
    EXPECT_EQ(made->size(), (PictureSize{2, 3}));
    EXPECT_EQ(made->row(2)[7], 23);
    const Picture copy = *made;
    made = Failure{FailureKind::Stopped, ""};
    EXPECT_FALSE(freed) << "a copy still reads it";
    EXPECT_EQ(copy.row(1)[0], 8);
  }
  EXPECT_TRUE(freed);

  const struct {
    const char* name;
    int width, height;
    std::size_t bytes;
    FailureKind kind;
  } refused[] = {
      {"one byte short", 2, 3, 17, FailureKind::Damaged},
      {"no width", 0, 3, 64, FailureKind::TooLarge},
      {"too tall", 1, kMaxPictureSide + 1, 1 << 20, FailureKind::TooLarge},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Result<Picture> made =
        Picture::over(c.width, c.height, PixelFormat::Rgb, PixelMemory(new std::uint8_t[c.bytes]), c.bytes);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.failure().kind, c.kind);
  }
}

TEST(Picture, CopyHasTheSizeFormatAndEveryByteOfItsSource) {
  for (PixelFormat format : {PixelFormat::Rgb, PixelFormat::Rgba}) {
    SCOPED_TRACE(format == PixelFormat::Rgba ? "32-bit" : "24-bit");
    const Picture source = variedPicture(5, 3, format);
    Picture copy = variedPicture(9, 9, PixelFormat::Rgb);  // assigned over another picture
    copy = source;
    EXPECT_EQ(copy.size(), (PictureSize{5, 3}));
    EXPECT_EQ(copy.format(), format);
    EXPECT_EQ(bytesOf(copy), bytesOf(source));
    EXPECT_TRUE(copy.sharesPixelsWith(source)) << "a copy shares until written";
  }
}

// Whichever side is written to, and whatever happens to the source, the other
// keeps its pixels.
TEST(Picture, CopyAndSourceStayApartWhicheverIsChanged) {
  const struct {
    const char* name;
    void (*change)(Picture& source, Picture& copy);
    bool copyKeeps;  // else the source keeps the original pixels
  } cases[] = {
      {"write through the copy", [](Picture&, Picture& copy) { copy.writableRow(0)[0] = 1; }, false},
      {"write through the source", [](Picture& source, Picture&) { source.writableRow(2)[14] = 1; }, true},
      {"the source replaced", [](Picture& source, Picture&) { source = variedPicture(2, 2, PixelFormat::Rgb); }, true},
      {"the copy resampled",
       [](Picture&, Picture& copy) {
         Result<Picture> small = resample(copy, {2, 2});
         ASSERT_TRUE(small.ok());
         copy = std::move(small).value();
       },
       false},
  };
  // A small picture, and one large enough for pixel memory of 2 MB pages.
  for (const PictureSize size : {PictureSize{5, 3}, PictureSize{1100, 700}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size.width) + " wide");
      Picture source = variedPicture(size.width, size.height, PixelFormat::Rgb);
      Picture copy = source;
      const Bytes original = bytesOf(source);
      c.change(source, copy);
      const Picture& kept = c.copyKeeps ? copy : source;
      EXPECT_EQ(kept.size(), size);
      EXPECT_EQ(bytesOf(kept), original);
    }
  }
}

TEST(Picture, WrittenCopyHoldsTheChangeInPixelsOfItsOwn) {
  const Picture source = variedPicture(5, 3, PixelFormat::Rgba);
  Picture copy = source;
  copy.writableRow(1)[6] = 200;
  EXPECT_FALSE(copy.sharesPixelsWith(source));
  EXPECT_EQ(copy.row(1)[6], 200);
  Bytes expected = bytesOf(source);
  expected[copy.stride() + 6] = 200;
  EXPECT_EQ(bytesOf(copy), expected) << "everything else came along";
}

TEST(Picture, WritingPixelsNoOtherCopyHoldsKeepsThem) {
  Picture picture = variedPicture(4, 4, PixelFormat::Rgb);
  const std::uint8_t* before = picture.row(0);
  picture.writableRow(3)[0] = 9;
  EXPECT_EQ(picture.row(0), before) << "no needless copy";
  { const Picture copy = picture; }  // the copy is gone: the pixels are the picture's alone again
  picture.writableRow(0)[0] = 9;
  EXPECT_EQ(picture.row(0), before);
}

TEST(Picture, FlattenOverWhiteFollowsItsFormula) {
  const struct {
    int color, alpha, expected;
  } cases[] = {{0, 255, 0}, {0, 0, 255}, {100, 128, 177}, {200, 1, 254}, {255, 77, 255}, {37, 255, 37}};
  Bytes rgba;
  for (const auto& c : cases)
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.color), static_cast<std::uint8_t>(c.color),
                             static_cast<std::uint8_t>(c.color), static_cast<std::uint8_t>(c.alpha)});
  Bytes rgb(3 * std::size(cases) + 1, 42);  // one byte past the row must stay
  flattenRowOverWhite(rgba.data(), rgb.data(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[i * 3 + c], cases[i].expected);
  }
  EXPECT_EQ(rgb.back(), 42);
}

}  // namespace
}  // namespace zelvane
