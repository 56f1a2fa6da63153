/*
 * Tests the JPEG writer end to end. Pictures are built in memory, or read from a BMP made by a
 * helper, then saved with writeJpegFile or writeJpegRows. Each result is either parsed marker by
 * marker or decoded back and compared. Failures are forced through bad paths, band memory that
 * cannot be had, a folder removed while rows are made, a kernel file-size limit, a stop token and
 * a name created from inside the row filter. Each of these cases checks the failure kind, the
 * exact strerror text, and that the scratch folder holds only what it held before.
 */
#include "save/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/jpeg_decoder.h"
#include "formats/picture_file.h"
#include "support/bmp_writer.h"
#include "support/jpeg_markers.h"
#include "support/open_descriptors.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// Fixture whose ScratchFolder is new for each test, since gtest builds a fresh fixture object per
// test, so file names can repeat across tests.
class JpegSaving : public ::testing::Test {
 protected:
  // A picture of one color, or of noise when `noise` is set; 32-bit ones are
  // opaque.
  static Picture makePicture(int width, int height, PixelFormat format, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             bool noise = false) {
    Result<Picture> made = Picture::make(width, height, format);
    EXPECT_TRUE(made.ok());
    Picture picture = std::move(made).value();
    // The noise comes from a linear congruential step (seed * 69069 + 1, mod 2^32) whose top byte
    // is each sample. The fixed start and the seed carried across rows make every noise picture of
    // a given size identical.
    std::uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* p = picture.writableRow(y);
      for (int x = 0; x < width; ++x, p += picture.bytesPerPixel()) {
        if (noise) {
          for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((seed = seed * 69069u + 1u) >> 24);
        } else {
          p[0] = r, p[1] = g, p[2] = b;
        }
        // The alpha byte sits at index 3, so 32-bit pixels are laid out R, G, B, A.
        if (picture.hasAlpha()) p[3] = 255;
      }
    }
    return picture;
  }
  // Copies whole strides, padding included, so equal results mean the picture's buffer is
  // untouched, not just its visible pixels.
  static Bytes bytesOf(const Picture& picture) {
    Bytes bytes;
    for (int y = 0; y < picture.height(); ++y)
      bytes.insert(bytes.end(), picture.row(y), picture.row(y) + picture.stride());
    return bytes;
  }
  // The picture in a file this test wrote.
  static Picture readBack(const std::string& path) {
    Result<Picture> back = loadPictureFile(path);
    EXPECT_TRUE(back.ok()) << back.failure().reason;
    // On failure the EXPECT has already recorded the reason. A 1 x 1 black picture is returned so
    // the caller's later reads stay in bounds.
    return back ? std::move(back).value() : makePicture(1, 1, PixelFormat::Rgb, 0, 0, 0);
  }

  ScratchFolder folder;
};

// ITU-T T.81 Annex K tables K.1 and K.2, in natural order.
constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Natural position of each zigzag entry.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Checks one DQT body of 65 bytes: a precision/id byte, then 64 entries in zigzag order.
void expectQuantTable(const JpegSegment& dqt, int id, const int (&annex)[64]) {
  ASSERT_EQ(dqt.body.size(), 65u);
  // Comparing the whole byte with the id also requires the high nibble, the precision, to be 0.
  EXPECT_EQ(dqt.body[0], id) << "8-bit entries, table " << id;
  for (int z = 0; z < 64; ++z) {
    // Each entry is the Annex value scaled to 40 percent, rounded half up and clamped to 1..255.
    // For example 16 gives (640 + 50) / 100 = 6, and 99 gives (3960 + 50) / 100 = 40.
    const int scaled = std::clamp((annex[kZigzag[z]] * 40 + 50) / 100, 1, 255);
    EXPECT_EQ(dqt.body[1 + z], scaled) << "table " << id << " zigzag " << z;
  }
}

TEST_F(JpegSaving, WritesTheBaselineJfifLayoutSegmentBySegment) {
  // 40 x 24 noise: neither side is a multiple of 16, so the right and bottom MCUs are partial.
  const Picture picture = makePicture(40, 24, PixelFormat::Rgb, 0, 0, 0, true);
  const std::string path = folder.file("out.jpg");
  const Outcome saved = writeJpegFile(path, picture, 80);
  ASSERT_TRUE(saved.ok()) << saved.failure().reason;
  const ParsedJpeg jpeg = parseJpeg(readFile(path));

  // SOI, APP0, two DQT, SOF0, four DHT, SOS, in exactly this order and with no others.
  const std::uint8_t order[] = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
  ASSERT_EQ(jpeg.segments.size(), std::size(order));
  for (std::size_t i = 0; i < std::size(order); ++i) ASSERT_EQ(jpeg.segments[i].marker, order[i]) << i;

  const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(jpeg.segments[1].body, jfif) << "JFIF 1.01, units 0, density 1 x 1, no thumbnail";
  expectQuantTable(jpeg.segments[2], 0, kLuminance);
  expectQuantTable(jpeg.segments[3], 1, kChrominance);
  // Quality 80 applied to the luminance table's first natural row: 16, 11, 10, 16, 24, 40, 51, 61
  // become 6, 4, 4, 6, 10, 16, 20, 24. For example 61 gives (2440 + 50) / 100 = 24.
  const int firstRow[8] = {6, 4, 4, 6, 10, 16, 20, 24};
  for (int k = 0; k < 8; ++k) {
    // DQT stores entries in zigzag order, so the zigzag index whose natural position is k is
    // looked up first.
    int z = 0;
    while (kZigzag[z] != k) ++z;
    EXPECT_EQ(jpeg.segments[2].body[1 + z], firstRow[k]);
  }

  // SOF0: 8-bit precision, height 24, width 40, three components. Component 1 samples 2 x 2 with
  // table 0, and components 2 and 3 sample 1 x 1 with table 1, giving 4:2:0.
  const Bytes frame = {8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  EXPECT_EQ(jpeg.segments[4].body, frame);

  // Each expected DHT has its class/id byte (high nibble 0 for DC, 1 for AC) and its 16
  // code-length counts. Length 29 is 1 + 16 + 12 symbols; 179 is 1 + 16 + 162.
  const struct {
    std::uint8_t classAndId;
    std::size_t length;
    std::uint8_t counts[16];
  } huffman[] = {
      {0x00, 29, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {0x10, 179, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D}},
      {0x01, 29, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
      {0x11, 179, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}},
  };
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const Bytes& body = jpeg.segments[5 + t].body;
    ASSERT_EQ(body.size(), huffman[t].length);
    EXPECT_EQ(body[0], huffman[t].classAndId);
    EXPECT_TRUE(std::equal(body.begin() + 1, body.begin() + 17, huffman[t].counts));
  }

  // One interleaved scan: component 1 uses DC/AC tables 0, the others use tables 1, spectral range
  // 0..63 and no successive approximation, so the file is sequential.
  const Bytes scanHeader = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
  EXPECT_EQ(jpeg.segments[9].body, scanHeader);
  ASSERT_FALSE(jpeg.scan.empty());
  // Looks for FF followed by D0..D7. Stuffed FF bytes in entropy data are followed by 00, so only
  // real restart markers would match.
  for (std::size_t i = 0; i + 1 < jpeg.scan.size(); ++i)
    ASSERT_FALSE(jpeg.scan[i] == 0xFF && jpeg.scan[i + 1] >= 0xD0 && jpeg.scan[i + 1] <= 0xD7) << "no restart markers";
  EXPECT_EQ(jpeg.tail, (Bytes{0xFF, 0xD9}));
}

TEST_F(JpegSaving, SmallAndOddSizesSaveAndReadBackAtTheirSize) {
  const struct { int width, height; } sizes[] = {{1, 1}, {3, 5}, {17, 9}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const Picture picture = makePicture(size.width, size.height, PixelFormat::Rgb, 200, 100, 50);
    // The same name is reused for every size, hence Replace after the first save.
    const std::string path = folder.file("small.jpg");
    const Outcome saved = writeJpegFile(path, picture, 80, {}, ExistingName::Replace);
    ASSERT_TRUE(saved.ok()) << saved.failure().reason;
    const Picture back = readBack(path);
    EXPECT_EQ(back.width(), size.width);
    EXPECT_EQ(back.height(), size.height);
    // The bottom-right pixel lies in the padded edge of its MCU, the part most likely to go wrong
    // on odd sizes. A tolerance of 4 allows for lossy coding.
    const std::uint8_t* p = back.row(back.height() - 1) + (back.width() - 1) * 3;
    EXPECT_NEAR(p[0], 200, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[2], 50, 4);
  }
  // The mode is checked after the file has been created once and then replaced twice.
  struct stat info {};
  ASSERT_EQ(::stat(folder.file("small.jpg").c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "an ordinary file, readable as usual";
}

TEST_F(JpegSaving, QualityIsLimitedToOneToHundred) {
  const Picture picture = makePicture(16, 16, PixelFormat::Rgb, 0, 0, 0, true);
  auto saved = [&](int quality) {
    const std::string path = folder.file("quality" + std::to_string(quality) + ".jpg");
    EXPECT_TRUE(writeJpegFile(path, picture, quality, {}, ExistingName::Replace).ok());
    return readFile(path);
  };
  // Whole files are compared. Qualities above 100 must act as 100, and 0 or negative must act as
  // 1.
  EXPECT_EQ(saved(120), saved(100));
  EXPECT_EQ(saved(-4), saved(1));
  EXPECT_EQ(saved(0), saved(1));
  // The inequalities show that values inside the range do change the output, so the equalities
  // above are not trivially true.
  EXPECT_NE(saved(80), saved(100));
  EXPECT_NE(saved(2), saved(1));
  // The coarsest qualities too are baseline files with 8-bit tables.
  for (int quality : {1, 10, 20}) {
    SCOPED_TRACE(quality);
    const ParsedJpeg jpeg = parseJpeg(saved(quality));
    const bool baseline =
        std::any_of(jpeg.segments.begin(), jpeg.segments.end(), [](const JpegSegment& s) { return s.marker == 0xC0; });
    EXPECT_TRUE(baseline);
    for (const JpegSegment& segment : jpeg.segments) {
      if (segment.marker == 0xDB) {
        // High nibble of the Pq/Tq byte: 0 means 8-bit entries, which is what baseline SOF0
        // allows.
        EXPECT_EQ(segment.body[0] >> 4, 0) << "8-bit table";
      }
    }
  }
}

TEST_F(JpegSaving, ThirtyTwoBitPictureSavesFlattenedOverWhite) {
  Picture picture = makePicture(16, 16, PixelFormat::Rgba, 0, 0, 200);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) picture.writableRow(y)[x * 4 + 3] = 0;  // left half transparent
  const Bytes before = bytesOf(picture);
  const std::string path = folder.file("alpha.jpg");
  const Outcome saved = writeJpegFile(path, picture, 80);
  ASSERT_TRUE(saved.ok()) << saved.failure().reason;
  EXPECT_EQ(bytesOf(picture), before) << "the picture keeps its alpha";
  const Picture back = readBack(path);
  ASSERT_EQ(back.format(), PixelFormat::Rgb);
  // Columns 2 and 13 sit well inside each half, away from the boundary where chroma subsampling
  // mixes the two.
  const std::uint8_t* left = back.row(8) + 2 * 3;
  const std::uint8_t* right = back.row(8) + 13 * 3;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(left[c], 255, 4) << "white where alpha is 0";
  EXPECT_NEAR(right[0], 0, 4);
  EXPECT_NEAR(right[2], 200, 4);
}

// From a BMP file to a JPEG file: the picture keeps its way up and its alpha
// decides how much white shows through.
TEST_F(JpegSaving, BmpFilesSaveUprightAndOverWhite) {
  // heightSign -1 writes a top-down BMP (negative height); topAlpha is the alpha of the top half
  // in 32-bit files. In the last case the expected green and blue, 127, match 255 * (255 - 128) /
  // 255 of white showing through a black channel.
  const struct {
    const char* name;
    int bits, heightSign;
    std::uint8_t topAlpha;
    int topRed, topGreen, topBlue;
  } cases[] = {
      {"24-bit stored bottom row first", 24, 1, 0, 255, 0, 0},
      {"24-bit stored top row first", 24, -1, 0, 255, 0, 0},
      {"32-bit with transparent top half", 32, 1, 0, 255, 255, 255},
      {"32-bit top first, half transparent top", 32, -1, 128, 255, 127, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 16 x 16: top half red, bottom half blue, in file row order.
    const int bytes = c.bits / 8;
    Bytes pixels;
    for (int fileRow = 0; fileRow < 16; ++fileRow) {
      // y is the picture row. A bottom-up file stores picture row 15 first.
      const int y = c.heightSign < 0 ? fileRow : 15 - fileRow;
      for (int x = 0; x < 16; ++x) {
        const bool top = y < 8;
        // BMP pixels are blue, green, red, so the top half is red and the bottom half blue.
        pixels.insert(pixels.end(), {std::uint8_t(top ? 0 : 255), 0, std::uint8_t(top ? 255 : 0)});
        if (bytes == 4) pixels.push_back(top ? c.topAlpha : 255);
      }
    }
    BmpLayout layout;
    layout.width = 16;
    layout.height = 16 * c.heightSign;
    layout.bits = static_cast<std::uint16_t>(c.bits);
    layout.pixels = pixels;
    writeFile(folder.file("in.bmp"), buildBmp(layout));
    const Picture opened = readBack(folder.file("in.bmp"));
    const Outcome saved = writeJpegFile(folder.file("out.jpg"), opened, 80, {}, ExistingName::Replace);
    ASSERT_TRUE(saved.ok()) << saved.failure().reason;
    const Picture back = readBack(folder.file("out.jpg"));
    // Rows 3 and 12 lie well inside each half, away from row 8 where the colours meet.
    const std::uint8_t* top = back.row(3) + 8 * 3;
    const std::uint8_t* bottom = back.row(12) + 8 * 3;
    EXPECT_NEAR(top[0], c.topRed, 5);
    EXPECT_NEAR(top[1], c.topGreen, 5);
    EXPECT_NEAR(top[2], c.topBlue, 5);
    EXPECT_NEAR(bottom[0], 0, 5);
    EXPECT_NEAR(bottom[2], 255, 5);
  }
}

// A save the system refuses says why in the system's words and leaves no
// file, not even a temporary one.
TEST_F(JpegSaving, SaveTheSystemRefusesGivesItsReasonAndCreatesNothing) {
  const Picture picture = makePicture(8, 8, PixelFormat::Rgb, 1, 2, 3);
  // sub exists for the folder cases and is the only entry the folder is expected to keep.
  std::filesystem::create_directory(folder.file("sub"));
  const struct {
    const char* name;
    std::string path;
    ExistingName existing;
    FailureKind kind;
    int error;  // the system's reason, for CannotWrite
  } cases[] = {
      {"into a missing folder", folder.file("no-such-folder/out.jpg"), ExistingName::Keep, FailureKind::CannotWrite,
       ENOENT},
      {"an empty name", "", ExistingName::Keep, FailureKind::CannotWrite, ENOENT},
      {"the name of a folder, kept", folder.file("sub"), ExistingName::Keep, FailureKind::NameTaken, 0},
      {"the name of a folder, to replace", folder.file("sub"), ExistingName::Replace, FailureKind::CannotWrite, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome saved = writeJpegFile(c.path, picture, 80, {}, c.existing);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind, c.kind);
    if (c.kind == FailureKind::CannotWrite) {
      // The reason must be exactly the system's strerror text for that errno.
      EXPECT_EQ(saved.failure().reason, std::strerror(c.error));
    }
    // Checked after every case, so no temporary file from any attempt survives.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"sub"});
  }
}

// What can go wrong once the file is begun or before: each way out gives the
// system's own reason and leaves no file, no temporary name and no open
// descriptor behind (a leak of memory fails the run's leak check).
TEST_F(JpegSaving, FailuresAfterTheFileIsBegunSayWhyAndLeaveNothing) {
  const std::string sub = folder.file("sub");
  struct Case {
    const char* name;
    ExistingName existing;
    bool ahead;         // a core to spare: bands prepared on a thread of their own
    BandMemory memory;  // null: allocatePixelMemory
    bool removeFolder;  // the target's folder is removed while the rows are made
    int error;
  } cases[] = {
      {"no memory for the bands, ahead", ExistingName::Keep, true, [](std::size_t) { return PixelMemory(); }, false,
       ENOMEM},
      {"no memory for the bands, in turn", ExistingName::Replace, false, [](std::size_t) { return PixelMemory(); },
       false, ENOMEM},
      {"the folder gone before the name is given", ExistingName::Keep, false, nullptr, true, ENOENT},
      // The replacement's temporary name is given first: its failure keeps its reason too.
      {"the folder gone before the temporary name is given", ExistingName::Replace, true, nullptr, true, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // sub is recreated each round because the end of the loop, and some cases' band maker, removes
    // it.
    std::filesystem::create_directory(sub);
    // Taken before the writer starts so that any descriptor left open by a failing path shows up
    // as a difference.
    const int descriptors = openDescriptorCount();
    bool made = false;
    // Fills count rows of 64 pixels, 3 bytes each, with gray 128, and records that it ran.
    const BandMaker gray = [&](int first, int count, std::uint8_t* out) {
      std::memset(out, 128, std::size_t{3} * 64 * static_cast<std::size_t>(count));
      made = true;
      // Only the band ending at row 3000, the last, removes the folder, so every row is already
      // made when the target disappears.
      if (c.removeFolder && first + count == 3000) std::filesystem::remove(sub);
      return true;
    };
    {
      SpareCores cores(2);
      EncoderRows rows(64, 3000, gray, c.ahead ? &cores : nullptr, c.memory);
      const Outcome saved = writeJpegRows(sub + "/out.jpg", 64, 3000, nullptr, 80, rows, c.existing);
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.failure().kind, FailureKind::CannotWrite);
      EXPECT_EQ(saved.failure().reason, std::strerror(c.error));
    }
    // With an allocator that always returns an empty PixelMemory, the band maker must never be
    // called.
    EXPECT_EQ(made, c.memory == nullptr) << "rows are made only when their memory was had";
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(folder.names(), c.removeFolder ? std::vector<std::string>{} : std::vector<std::string>{"sub"});
    std::filesystem::remove_all(sub);
  }
}

// The file-size limit makes the kernel refuse writes past a few kilobytes, as
// a full disk would.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of the signal's
  // default ending the process. The old handler and limit are saved for the destructor.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one back.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(JpegSaving, WriteThatFailsPartWayLeavesNoFileAndTheOldOneIntact) {
  // Noise compresses to far more than the limit.
  const Picture picture = makePicture(256, 256, PixelFormat::Rgb, 0, 0, 0, true);
  const std::string existing = folder.file("existing.jpg");
  const Bytes old = {'o', 'l', 'd'};
  writeFile(existing, old);
  // Run once over an existing file and once under a new name, each with its own limit that the end
  // of the iteration lifts.
  for (const std::string& path : {existing, folder.file("new.jpg")}) {
    SCOPED_TRACE(path);
    FileSizeLimit limit(8192);
    const Outcome saved = writeJpegFile(path, picture, 80);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind, FailureKind::CannotWrite);
    // EFBIG is the errno the kernel gives for a write past RLIMIT_FSIZE while SIGXFSZ is ignored.
    EXPECT_EQ(saved.failure().reason, std::strerror(EFBIG));
  }
  EXPECT_EQ(readFile(existing), old);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"existing.jpg"}) << "no new or temporary file";
  // Without the limit the same save succeeds: the failure came from the write.
  EXPECT_TRUE(writeJpegFile(folder.file("new.jpg"), picture, 80).ok());
  EXPECT_GT(readFile(folder.file("new.jpg")).size(), 8192u);
}

// A stop asked for halfway through the rows ends the write: no file, the old
// one under the name untouched, and the reason says the run was stopped.
TEST_F(JpegSaving, StopHalfwayLeavesNoFileAndTheOldOneIntact) {
  const Picture picture = makePicture(64, 64, PixelFormat::Rgb, 0, 0, 0, true);
  const std::string existing = folder.file("existing.jpg");
  const Bytes old = {'o', 'l', 'd'};
  writeFile(existing, old);
  // All four combinations of mode and name are expected to end as Stopped.
  for (const ExistingName mode : {ExistingName::Keep, ExistingName::Replace}) {
    for (const std::string& path : {existing, folder.file("new.jpg")}) {
      SCOPED_TRACE(path);
      std::stop_source stop;
      int rowsSeen = 0;
      // The filter asks for the stop on the 32nd of 64 rows.
      const RowFilter stopHalfway = [&](std::uint8_t*, int) {
        if (++rowsSeen == 32) stop.request_stop();
      };
      const Outcome saved = writeJpegFile(path, picture, 80, stopHalfway, mode, stop.get_token());
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.failure().kind, FailureKind::Stopped);
    }
  }
  EXPECT_EQ(readFile(existing), old);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"existing.jpg"}) << "no new or temporary file";
}

// The row filter sees every row once, top first, as R,G,B (32-bit rows
// flattened over white); what it leaves in the row is what is written, and
// the picture itself stays as it was.
TEST_F(JpegSaving, RowFilterChangesRowsOnTheirWayAndNeverThePicture) {
  for (PixelFormat format : {PixelFormat::Rgb, PixelFormat::Rgba}) {
    const bool alpha = format == PixelFormat::Rgba;
    SCOPED_TRACE(alpha ? "32-bit" : "24-bit");
    // 24 x 17: the odd height leaves a partial band at the bottom.
    Picture picture = makePicture(24, 17, format, 0, 0, 0, true);
    if (alpha)  // alpha from 0 to 253 across
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.writableRow(y)[4 * x + 3] = static_cast<std::uint8_t>(x * 11);
    const Bytes before = bytesOf(picture);

    std::vector<Bytes> seen;
    // Records each row as the filter receives it, then inverts it in place; the inverted row is
    // what should be encoded.
    const RowFilter invert = [&seen](std::uint8_t* row, int width) {
      seen.emplace_back(row, row + 3 * width);
      for (int i = 0; i < 3 * width; ++i) row[i] = static_cast<std::uint8_t>(255 - row[i]);
    };
    const Outcome saved = writeJpegFile(folder.file("filtered.jpg"), picture, 80, invert, ExistingName::Replace);
    ASSERT_TRUE(saved.ok()) << saved.failure().reason;
    // The filter worked on a copy, so the picture's own bytes, alpha included, are unchanged.
    EXPECT_EQ(bytesOf(picture), before);

    // The same rows inverted beforehand, written without a filter.
    Picture inverted = makePicture(picture.width(), picture.height(), PixelFormat::Rgb, 0, 0, 0);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
      Bytes expected(picture.row(y), picture.row(y) + 3 * picture.width());
      // For 32-bit pictures the filter should have seen flattenRowOverWhite's output for that
      // picture row.
      if (alpha) flattenRowOverWhite(picture.row(y), expected.data(), picture.width());
      EXPECT_EQ(seen[static_cast<std::size_t>(y)], expected) << "row " << y;
      std::uint8_t* out = inverted.writableRow(y);
      for (std::size_t i = 0; i < expected.size(); ++i) out[i] = static_cast<std::uint8_t>(255 - expected[i]);
    }
    ASSERT_TRUE(writeJpegFile(folder.file("inverted.jpg"), inverted, 80, {}, ExistingName::Replace).ok());
    // Byte-identical files show the filtered rows, and nothing else, were encoded.
    EXPECT_EQ(readFile(folder.file("filtered.jpg")), readFile(folder.file("inverted.jpg")));
  }
}

TEST_F(JpegSaving, ThirtyTwoBitRowsReachTheFilterOverWhite) {
  Picture picture = makePicture(2, 1, PixelFormat::Rgba, 0, 0, 0);
  // Worked flattening of the first pixel, (100, 0, 255) at alpha 128: 100 * 128 / 255 + 255 * 127
  // / 255 = 177, 0 becomes 127, and 255 stays 255. The second pixel has alpha 0 and becomes white.
  const std::uint8_t rgba[8] = {100, 0, 255, 128, 10, 20, 30, 0};
  std::memcpy(picture.writableRow(0), rgba, sizeof rgba);
  Bytes seen;
  const Outcome saved = writeJpegFile(folder.file("x.jpg"), picture, 80,
                                      [&seen](std::uint8_t* row, int width) { seen.assign(row, row + 3 * width); });
  ASSERT_TRUE(saved.ok()) << saved.failure().reason;
  EXPECT_EQ(seen, (Bytes{177, 127, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace zelvane

namespace zelvane {
namespace {

// Something made under the name while the picture is being written (here
// from inside the row loop) is kept, and the save says the name is taken.
TEST(JpegSavingNames, ANameTakenDuringTheWriteIsKeptAndReported) {
  // This test has no fixture, so it makes its own scratch folder.
  ScratchFolder folder;
  const std::string path = folder.file("race.jpg");
  Picture picture = Picture::make(16, 16, PixelFormat::Rgb).value();
  for (int y = 0; y < 16; ++y) std::memset(picture.writableRow(y), 90, picture.stride());
  bool made = false;
  // Creates the target name once, on the first row, while the writer is still in its row loop.
  const RowFilter makeTheName = [&](std::uint8_t*, int) {
    if (!made) writeText(path, "made meanwhile");
    made = true;
  };
  // Saved with the default existing-name mode. The text written meanwhile must survive, and the
  // save must report NameTaken.
  const Outcome saved = writeJpegFile(path, picture, 80, makeTheName);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.failure().kind, FailureKind::NameTaken);
  const Bytes kept = readFile(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "made meanwhile");
  // Only the name made meanwhile remains, with no temporary file beside it.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"race.jpg"});
}

// Replacing a file keeps its permission bits; a new file gets the usual ones.
TEST(JpegSavingNames, AReplacedFileKeepsItsPermissions) {
  ScratchFolder folder;
  const std::string path = folder.file("kept-mode.jpg");
  writeText(path, "old");
  // 0604 differs from the usual 0666 & ~umask, so a kept mode can be told from a fresh one.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  Picture picture = Picture::make(8, 8, PixelFormat::Rgb).value();
  for (int y = 0; y < 8; ++y) std::memset(picture.writableRow(y), 30, picture.stride());
  ASSERT_TRUE(writeJpegFile(path, picture, 80, {}, ExistingName::Replace).ok());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The 07777 mask also compares the setuid, setgid and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // The file now decodes as JPEG, so its contents were replaced while its mode was kept.
  EXPECT_TRUE(decodeJpeg(readFile(path)).ok());
  EXPECT_EQ(folder.names(), std::vector<std::string>{"kept-mode.jpg"});
}

}  // namespace
}  // namespace zelvane
