/*
 * Tests the JPEG decoder against bare libjpeg. Files built by makeJpeg from known samples must
 * decode to RGB that matches libjpeg pixel for pixel and lies near the colors put in. Adobe CMYK
 * and YCCK files become RGB by scaling C, M and Y by K, and a file cut in half still gives its
 * leading rows. A read the system refuses ends with the system's reason, both through decodeJpeg
 * and through JpegRowReader. Broken or unsupported files are refused with a kind, and with
 * libjpeg's own message wherever bare libjpeg refuses them too, which libjpegMessage captures
 * through setjmp and longjmp.
 */
#include "codec/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/jpeg_markers.h"

namespace zelvane {
namespace {

struct Color {
  int r, g, b;
};

// A 32 x 32 picture of four flat 16 x 16 quarters.
const Color kQuarters[4] = {{220, 30, 40}, {20, 200, 60}, {30, 40, 210}, {200, 150, 50}};

// Gives 32 x 32 samples, row after row: one byte a pixel (the quarter's green) for one component,
// otherwise three interleaved bytes r, g, b. The quarter is (y / 16) * 2 + x / 16, so pixel x =
// 20, y = 5 falls in quarter 0 * 2 + 1 = 1, the green one.
Bytes quartersSamples(int components) {
  Bytes samples;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const Color& c = kQuarters[(y / 16) * 2 + x / 16];
      if (components == 1) {
        samples.push_back(static_cast<std::uint8_t>(c.g));
      } else {
        samples.insert(samples.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                       static_cast<std::uint8_t>(c.b)});
      }
    }
  return samples;
}

struct KindCase {
  const char* name;
  JpegRecipe recipe;
};

TEST(JpegDecoding, LoadsEveryKindOfEightBitFile) {
  // Each case starts from JpegRecipe's defaults at 32 x 32 and changes only what makes it its
  // kind.
  auto recipe = [](auto change) {
    JpegRecipe r;
    r.width = r.height = 32;
    change(r);
    return r;
  };
  const KindCase cases[] = {
      {"baseline 4:2:0", recipe([](JpegRecipe&) {})},
      {"progressive", recipe([](JpegRecipe& r) { r.progressive = true; })},
      {"arithmetic coded", recipe([](JpegRecipe& r) { r.arithmetic = true; })},
      {"progressive arithmetic", recipe([](JpegRecipe& r) { r.progressive = r.arithmetic = true; })},
      {"restart markers", recipe([](JpegRecipe& r) { r.restartInterval = 1; })},
      {"stored as RGB", recipe([](JpegRecipe& r) { r.stored = JCS_RGB; })},
      {"grayscale", recipe([](JpegRecipe& r) {
         r.components = 1;
         r.input = r.stored = JCS_GRAYSCALE;
       })},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = makeJpeg(c.recipe, quartersSamples(c.recipe.components));
    EXPECT_TRUE(looksLikeJpeg(file));
    const Result<Picture> image = decodeJpeg(file);
    ASSERT_TRUE(image.ok()) << image.failure().reason;
    ASSERT_EQ(image->width(), 32);
    ASSERT_EQ(image->height(), 32);
    ASSERT_EQ(image->format(), PixelFormat::Rgb);
    const bool gray = c.recipe.components == 1;
    // Pixel for pixel what libjpeg itself gives...
    const Bytes bare = decodeBare(file, gray ? JCS_GRAYSCALE : JCS_RGB);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t* p = image->row(y) + x * 3;
        const std::size_t i = static_cast<std::size_t>(y * 32 + x);
        if (gray) {
          ASSERT_EQ(p[0], bare[i]);
          ASSERT_EQ(p[1], bare[i]);
          ASSERT_EQ(p[2], bare[i]);
        } else {
          ASSERT_EQ(p[0], bare[3 * i]);
          ASSERT_EQ(p[1], bare[3 * i + 1]);
          ASSERT_EQ(p[2], bare[3 * i + 2]);
        }
      }
    // ...and, in the middle of each quarter, the color that went in.
    for (int q = 0; q < 4; ++q) {
      // The middle of quarter q is row (q / 2) * 16 + 8, column (q % 2) * 16 + 8: for q = 3 that
      // is row 24, column 24, byte 72 of the row. The tolerance of 4 leaves room for lossy coding.
      const std::uint8_t* p = image->row((q / 2) * 16 + 8) + ((q % 2) * 16 + 8) * 3;
      const Color& want = kQuarters[q];
      // A grayscale file was made from each quarter's green alone, so green is expected in every
      // channel.
      EXPECT_NEAR(p[0], gray ? want.g : want.r, 4);
      EXPECT_NEAR(p[1], want.g, 4);
      EXPECT_NEAR(p[2], gray ? want.g : want.b, 4);
    }
  }
}

TEST(JpegDecoding, CmykFromAdobeFilesScalesByK) {
  // Three flat 8 x 8 blocks of stored C, M, Y, K (inverted, as Adobe stores).
  const std::uint8_t blocks[3][4] = {{255, 128, 0, 255}, {130, 65, 33, 200}, {90, 200, 255, 0}};
  // Each is the stored C, M, Y times K over 255, truncated: for the second block 130 * 200 / 255 =
  // 101, 65 * 200 / 255 = 50, 33 * 200 / 255 = 25; K = 0 in the third gives black.
  const Color expected[3] = {{255, 128, 0}, {101, 50, 25}, {0, 0, 0}};
  Bytes samples;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) samples.insert(samples.end(), blocks[x / 8], blocks[x / 8] + 4);

  for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
    JpegRecipe recipe;
    recipe.width = 24;
    recipe.height = 8;
    recipe.components = 4;
    recipe.input = JCS_CMYK;
    recipe.stored = stored;
    const Bytes file = makeJpeg(recipe, samples);
    const Result<Picture> image = decodeJpeg(file);
    ASSERT_TRUE(image.ok()) << image.failure().reason;
    ASSERT_EQ(image->width(), 24);
    ASSERT_EQ(image->format(), PixelFormat::Rgb);
    const Bytes cmyk = decodeBare(file, JCS_CMYK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 24; ++x) {
        const std::uint8_t* p = image->row(y) + x * 3;
        const std::uint8_t* s = &cmyk[static_cast<std::size_t>(y * 24 + x) * 4];
        // Integer arithmetic, so the decoder must truncate exactly as this does to pass.
        for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], s[c] * s[3] / 255);
      }
    if (stored == JCS_YCCK) continue;  // YCCK goes through a lossy color transform
    for (int b = 0; b < 3; ++b) {
      SCOPED_TRACE(b);
      const std::uint8_t* p = image->row(4) + (b * 8 + 4) * 3;
      EXPECT_EQ(p[0], expected[b].r);
      EXPECT_EQ(p[1], expected[b].g);
      EXPECT_EQ(p[2], expected[b].b);
    }
  }
}

TEST(JpegDecoding, FileCutInTheMiddleOfItsDataStillLoads) {
  JpegRecipe recipe;
  recipe.width = recipe.height = 64;
  recipe.quality = 90;
  Bytes samples(64 * 64 * 3);
  std::uint32_t seed = 7;
  // A linear congruential sequence whose top byte is taken: noise that codes to a large scan, so
  // halving the file cuts into the scan data.
  for (auto& s : samples) s = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const Bytes whole = makeJpeg(recipe, samples);
  const Bytes half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));

  const Result<Picture> image = decodeJpeg(half);
  ASSERT_TRUE(image.ok()) << image.failure().reason;
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 64);
  const Bytes full = decodeBare(whole, JCS_RGB);
  // Only the first 8 rows are compared; rows past the cut are not checked.
  for (int y = 0; y < 8; ++y)  // what the cut file still holds comes out as in the whole one
    EXPECT_EQ(0, std::memcmp(image->row(y), &full[static_cast<std::size_t>(y) * 64 * 3], 64 * 3)) << "row " << y;
}

// A stream of a file's first `good` bytes whose next read the system refuses
// with `error`, as a disk or a network file system may.
struct FailingSource {
  const Bytes* file;
  std::size_t good;
  int error;
  // Bytes already handed out; the read callback fails once it reaches `good`.
  std::size_t at = 0;
};

std::FILE* failingStream(FailingSource& source) {
  cookie_io_functions_t io{};
  // A read that straddles `good` first returns a short count: with good = 500 and a 4096-byte
  // request from 0 it gives 500, and only the next call fails with `error`.
  io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto& source = *static_cast<FailingSource*>(cookie);
    if (source.at == source.good) {
      errno = source.error;
      return -1;
    }
    const std::size_t count = std::min(size, source.good - source.at);
    std::memcpy(buffer, source.file->data() + source.at, count);
    source.at += count;
    return static_cast<ssize_t>(count);
  };
  // The cookie is the address of `source`, so `source` must outlive the stream.
  return ::fopencookie(&source, "r", io);
}

// libjpeg takes a read that fails part way as the end of the data; the
// picture then fails with the system's reason, whether read whole or row by
// row (the batch's way).
TEST(JpegDecoding, AReadTheSystemRefusesFailsWithTheSystemsReason) {
  JpegRecipe recipe;
  recipe.width = recipe.height = 64;
  Bytes samples(64 * 64 * 3);
  std::uint32_t seed = 11;
  for (auto& s : samples) s = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const Bytes file = makeJpeg(recipe, samples);
  for (const bool rowByRow : {false, true}) {
    SCOPED_TRACE(rowByRow ? "row by row" : "whole");
    // Half the file reads normally; after that every read fails with ENETDOWN.
    FailingSource source{&file, file.size() / 2, ENETDOWN};
    std::FILE* stream = failingStream(source);
    ASSERT_NE(stream, nullptr);
    const JpegInput input{{}, stream, file.size()};
    // A placeholder that each branch below overwrites with the failure it observed.
    Failure failure{FailureKind::NotAPicture, "not read"};
    if (rowByRow) {
      Result<std::unique_ptr<JpegRowReader>> reader =
          JpegRowReader::open(input, {}, JpegHolding::Rows, OwnedStream(stream));
      ASSERT_TRUE(reader.ok()) << reader.failure().reason;
      Bytes rows(64 * 64 * 3);
      // Reading all 64 rows succeeds even though the data stopped halfway, because the failed read
      // was taken as the end of the data; the failure only shows at finish.
      ASSERT_TRUE((*reader)->readRows(rows.data(), 64 * 3, 64));
      EXPECT_FALSE((*reader)->finish());
      failure = (*reader)->failure();
    } else {
      const Result<Picture> picture = decodeJpeg(input);
      std::fclose(stream);
      ASSERT_FALSE(picture.ok());
      failure = picture.failure();
    }
    EXPECT_EQ(failure.kind, FailureKind::CannotRead);
    EXPECT_EQ(failure.reason, std::strerror(ENETDOWN));
  }
}

// The file with its frame marker (SOFn) and sample precision changed.
Bytes withFrame(Bytes file, std::uint8_t marker, std::uint8_t precision) {
  // segmentBodyOffset gives 0 when there is no such segment. The body starts with the precision
  // byte; three bytes back, past the two length bytes, is the marker's code byte.
  const std::size_t body = segmentBodyOffset(file, 0xC0);
  EXPECT_NE(body, 0u) << "no baseline frame";
  if (body == 0) return file;
  file[body - 3] = marker;
  file[body] = precision;
  return file;
}

// The file with the first component's quantization table number changed.
Bytes withQuantTableOfFirstComponent(Bytes file, std::uint8_t table) {
  const std::size_t body = segmentBodyOffset(file, 0xC0);
  EXPECT_NE(body, 0u) << "no baseline frame";
  // The offset 8 is counted from the body's start as listed: precision 0, height 1 to 2, width 3
  // to 4, count 5, id 6, sampling 7, table 8.
  if (body != 0) file[body + 8] = table;  // precision, height, width, count, id, sampling, table
  return file;
}

// The message bare libjpeg ends with when it decodes the file, "" when it
// gives a picture.
std::string libjpegMessage(const Bytes& file) {
  // `manager` is first so that codec->err, which points at it, can be cast back to the whole
  // Errors.
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
    char message[JMSG_LENGTH_MAX];
  };
  // longjmp skips destructors, so nothing here may need one.
  static_assert(std::is_trivially_destructible_v<Errors>);
  jpeg_decompress_struct info;
  Errors errors{};
  info.err = jpeg_std_error(&errors.manager);
  // Warnings are dropped; only the fatal message is kept.
  errors.manager.output_message = [](j_common_ptr) {};
  errors.manager.error_exit = [](j_common_ptr codec) {
    auto* e = reinterpret_cast<Errors*>(codec->err);
    (*codec->err->format_message)(codec, e->message);
    std::longjmp(e->exit, 1);
  };
  jpeg_create_decompress(&info);
  // A nonzero return means error_exit jumped back with its message formatted; libjpeg is torn down
  // before the message is returned.
  if (setjmp(errors.exit)) {
    jpeg_destroy_decompress(&info);
    return errors.message;
  }
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // From libjpeg's pool: no C++ object may live where longjmp lands.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return "";
}

// Each refusal with its kind; where libjpeg itself refused, the reason carries
// libjpeg's own message.
TEST(JpegDecoding, RefusesWhatLibjpegCannotDecodeAndSaysWhy) {
  JpegRecipe rgb;
  const Bytes baseline = makeJpeg(rgb, Bytes(16 * 16 * 3, 90));
  JpegRecipe two = rgb;
  two.components = 2;
  two.input = two.stored = JCS_UNKNOWN;
  Bytes hierarchical = baseline;  // a DHP segment before the frame
  const std::uint8_t dhp[] = {0xFF, 0xDE, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
  // Inserting at offset 2 puts the segment right after the start-of-image marker.
  hierarchical.insert(hierarchical.begin() + 2, std::begin(dhp), std::end(dhp));
  const Bytes headerOnly(baseline.begin(), baseline.begin() + 20);

  // libjpeg refuses the processes it does not implement as it refuses broken
  // data; both kinds say that the picture cannot be read.
  const std::vector<FailureKind> refusedByLibjpeg = {FailureKind::UnsupportedLayout, FailureKind::Damaged};
  const struct {
    const char* name;
    Bytes file;
    // A refusal passes if its kind is any one of these.
    std::vector<FailureKind> kinds;  // any of them
    bool libjpegMessage;
  } cases[] = {
      {"2 components", makeJpeg(two, Bytes(16 * 16 * 2, 90)), {FailureKind::UnsupportedLayout}, false},
      {"lossless frame", withFrame(baseline, 0xC3, 8), refusedByLibjpeg, true},
      {"extended frame with 12-bit samples", withFrame(baseline, 0xC1, 12), refusedByLibjpeg, true},
      {"hierarchical", hierarchical, refusedByLibjpeg, true},
      {"undefined quantization table", withQuantTableOfFirstComponent(baseline, 3), {FailureKind::Damaged}, true},
      {"start of image only", {0xFF, 0xD8}, {FailureKind::Damaged}, true},
      {"header cut before the frame", headerOnly, {FailureKind::Damaged}, true},
      {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {FailureKind::NotAPicture}, false},
      {"one byte", {0xFF}, {FailureKind::NotAPicture}, false},
  };
  // Both checks make sure each refusal below comes from the change made to the file, not from the
  // base file.
  ASSERT_TRUE(decodeJpeg(baseline).ok()) << "the base of the cases must load";
  ASSERT_EQ(libjpegMessage(baseline), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Picture> image = decodeJpeg(c.file);
    ASSERT_FALSE(image.ok());
    const Failure& failure = image.failure();
    EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), failure.kind), c.kinds.end())
        << "kind " << static_cast<int>(failure.kind) << ": " << failure.reason;
    EXPECT_FALSE(failure.reason.empty());
    if (c.libjpegMessage) {
      const std::string said = libjpegMessage(c.file);
      ASSERT_NE(said, "") << "bare libjpeg refuses the file too";
      // libjpeg's message must appear somewhere in the reason, which may add words of its own
      // around it.
      EXPECT_NE(failure.reason.find(said), std::string::npos)
          << "reason \"" << failure.reason << "\" lacks libjpeg's \"" << said << "\"";
    }
  }
}

}  // namespace
}  // namespace zelvane
