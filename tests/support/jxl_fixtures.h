#pragma once
// JPEG XL files made in the test through libjxl's encoder (lossy, lossless,
// alpha, 16 bits, an orientation, a container with an ICC profile, EXIF and
// XMP), and djxl's own decode of them to compare with.
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/exif_builder.h"
#include "support/scratch_folder.h"

namespace zelvane {

inline constexpr const char* kDjxl = "/usr/bin/djxl";
using JxlBytes = std::vector<std::uint8_t>;

// A picture with a pattern that tells every corner and row from another.
struct JxlSource {
  int width = 40;
  int height = 24;
  int depth = 8;  // 8 or 16 bits a sample
  bool alpha = false;

  int channels() const { return alpha ? 4 : 3; }
  std::uint32_t sample(int x, int y, int c) const {
    const std::uint32_t top = depth == 8 ? 255 : 65535;
    const std::uint32_t values[4] = {
        std::uint32_t(x) * top / std::uint32_t(width - 1), std::uint32_t(y) * top / std::uint32_t(height - 1),
        std::uint32_t((x * 37 + y * 91) % 256) * (top / 255), x < width / 2 ? top : top / 3};
    return values[c];
  }
};

struct JxlRecipe {
  bool lossless = false;
  int orientation = 1;
  bool container = false;  // boxes; the metadata below needs one
  JxlBytes icc;            // empty: described, sRGB or Display P3
  bool displayP3 = false;
  JxlBytes exifTiff;  // the TIFF block, without "Exif\0\0"
  std::string xmp;
  bool compressBoxes = false;  // Brotli ("brob" boxes)
};

// The file an encoder whose frames are all added writes, or nothing when it
// fails.
inline JxlBytes jxlFinished(JxlEncoder* encoder) {
  JxlEncoderCloseInput(encoder);
  JxlBytes file(4096);
  std::size_t used = 0;
  for (;;) {
    std::uint8_t* next = file.data() + used;
    std::size_t room = file.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
    used = file.size() - room;
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return {};
    file.resize(file.size() * 2);
  }
  file.resize(used);
  return file;
}

// The file, or nothing when libjxl's encoder refuses the recipe.
inline JxlBytes jxlEncode(const JxlSource& source, const JxlRecipe& recipe) {
  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(source.width);
  info.ysize = static_cast<std::uint32_t>(source.height);
  info.bits_per_sample = static_cast<std::uint32_t>(source.depth);
  info.orientation = static_cast<JxlOrientation>(recipe.orientation);
  info.uses_original_profile = recipe.lossless ? JXL_TRUE : JXL_FALSE;
  if (source.alpha) {
    info.alpha_bits = static_cast<std::uint32_t>(source.depth);
    info.num_extra_channels = 1;
  }
  if (JxlEncoderUseContainer(encoder.get(), recipe.container) != JXL_ENC_SUCCESS ||
      JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS)
    return {};
  if (!recipe.icc.empty()) {
    if (JxlEncoderSetICCProfile(encoder.get(), recipe.icc.data(), recipe.icc.size()) != JXL_ENC_SUCCESS) return {};
  } else {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (recipe.displayP3) srgb.primaries = JXL_PRIMARIES_P3;
    if (JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS) return {};
  }
  if (!recipe.exifTiff.empty() || !recipe.xmp.empty()) {
    if (JxlEncoderUseBoxes(encoder.get()) != JXL_ENC_SUCCESS) return {};
    if (!recipe.exifTiff.empty()) {
      JxlBytes box{0, 0, 0, 0};  // the offset of the TIFF header
      box.insert(box.end(), recipe.exifTiff.begin(), recipe.exifTiff.end());
      if (JxlEncoderAddBox(encoder.get(), "Exif", box.data(), box.size(), recipe.compressBoxes) != JXL_ENC_SUCCESS)
        return {};
    }
    if (!recipe.xmp.empty() &&
        JxlEncoderAddBox(encoder.get(), "xml ", reinterpret_cast<const std::uint8_t*>(recipe.xmp.data()),
                         recipe.xmp.size(), recipe.compressBoxes) != JXL_ENC_SUCCESS)
      return {};
    JxlEncoderCloseBoxes(encoder.get());
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, recipe.lossless ? JXL_TRUE : JXL_FALSE);
  if (!recipe.lossless) JxlEncoderSetFrameDistance(settings, 1.5f);
  JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);

  const bool sixteen = source.depth == 16;
  const JxlPixelFormat format{static_cast<std::uint32_t>(source.channels()), sixteen ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                              JXL_NATIVE_ENDIAN, 0};
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < source.channels(); ++c) {
        const std::uint32_t v = source.sample(x, y, c);
        if (sixteen) {
          const auto v16 = static_cast<std::uint16_t>(v);
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v16);
          pixels.insert(pixels.end(), bytes, bytes + 2);
        } else {
          pixels.push_back(static_cast<std::uint8_t>(v));
        }
      }
  if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) return {};
  return jxlFinished(encoder.get());
}

// A picture of `layers` frames that are all shown at once: frames of an
// animation with no duration, which a viewer composites into the first
// frame it shows, as cjxl writes an APNG whose frames take no time. The
// first layer is the whole canvas, a gradient; each next one a band of its
// own color blended over it (replacing it where it lies), `layerShrink`
// pixels smaller on each side than the one before; the last layer ends the
// file. Lossy (`distance`) or lossless (distance 0).
struct LayeredJxlRecipe {
  int width = 2000;
  int height = 2000;
  int layers = 3;
  int layerShrink = 200;
  float distance = 1.0f;
};

inline JxlBytes layeredJxl(const LayeredJxlRecipe& recipe) {
  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(recipe.width);
  info.ysize = static_cast<std::uint32_t>(recipe.height);
  info.bits_per_sample = 8;
  info.uses_original_profile = recipe.distance == 0 ? JXL_TRUE : JXL_FALSE;
  info.have_animation = JXL_TRUE;
  info.animation.tps_numerator = 10;
  info.animation.tps_denominator = 1;
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS)
    return {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, recipe.distance == 0 ? JXL_TRUE : JXL_FALSE);
  if (recipe.distance > 0) JxlEncoderSetFrameDistance(settings, recipe.distance);
  JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (int layer = 0; layer < recipe.layers; ++layer) {
    const int inset = layer * recipe.layerShrink;
    const int width = recipe.width - 2 * inset, height = recipe.height - 2 * inset;
    if (width <= 0 || height <= 0) return {};
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.duration = 0;
    if (layer > 0) {
      header.layer_info.have_crop = JXL_TRUE;
      header.layer_info.crop_x0 = inset;
      header.layer_info.crop_y0 = inset;
      header.layer_info.xsize = static_cast<std::uint32_t>(width);
      header.layer_info.ysize = static_cast<std::uint32_t>(height);
    }
    if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) return {};
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool first = layer == 0;
        pixels.push_back(static_cast<std::uint8_t>(first ? x * 255 / recipe.width : 40 * layer));
        pixels.push_back(static_cast<std::uint8_t>(first ? y * 255 / recipe.height : 200 - 30 * layer));
        pixels.push_back(static_cast<std::uint8_t>(first ? 96 : 60 + 50 * layer));
      }
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) return {};
  }
  return jxlFinished(encoder.get());
}

// The ICC profile libjxl writes for the color space of a file that
// describes its own (a real profile, for files that carry one instead).
inline JxlBytes libjxlProfileOf(const JxlBytes& file) {
  const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_COLOR_ENCODING);
  JxlDecoderSetInput(decoder.get(), file.data(), file.size());
  std::size_t size = 0;
  if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_COLOR_ENCODING ||
      JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) != JXL_DEC_SUCCESS)
    return {};
  JxlBytes icc(size);
  if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(),
                                     icc.size()) != JXL_DEC_SUCCESS)
    return {};
  return icc;
}

// djxl's decode: samples as its PPM or PAM file holds them (16-bit ones
// big-endian, as netpbm stores them), or nothing when it fails.
struct DjxlPicture {
  int width = 0;
  int height = 0;
  int channels = 0;
  int maxValue = 0;
  std::vector<std::uint32_t> samples;
  JxlBytes icc;  // the profile of the decoded pixels, when djxl gives one
};

inline DjxlPicture djxlDecode(const JxlBytes& file, bool alpha, const ScratchFolder& scratch) {
  const std::string in = scratch.file("reference.jxl");
  const std::string out = scratch.file(alpha ? "reference.pam" : "reference.ppm");
  writeFile(in, file);
  const std::string command = std::string(kDjxl) + " '" + in + "' '" + out + "' --icc_out='" +
                              scratch.file("reference.icc") + "' --num_threads=0 --quiet >/dev/null 2>&1";
  std::filesystem::remove(scratch.file("reference.icc"));
  if (std::system(command.c_str()) != 0) return {};
  const JxlBytes pnm = readFile(out);
  std::string text(pnm.begin(), pnm.end());
  DjxlPicture picture;
  picture.icc = readFile(scratch.file("reference.icc"));
  std::size_t at = 0;
  auto word = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(start, at - start);
  };
  const std::string magic = word();
  if (magic == "P6") {
    picture.width = std::stoi(word());
    picture.height = std::stoi(word());
    picture.maxValue = std::stoi(word());
    picture.channels = 3;
  } else if (magic == "P7") {
    for (std::string key = word(); key != "ENDHDR" && at < text.size(); key = word()) {
      if (key == "WIDTH") picture.width = std::stoi(word());
      if (key == "HEIGHT") picture.height = std::stoi(word());
      if (key == "DEPTH") picture.channels = std::stoi(word());
      if (key == "MAXVAL") picture.maxValue = std::stoi(word());
      if (key == "TUPLTYPE") word();
    }
  } else {
    return {};
  }
  ++at;  // the one white space before the samples
  const std::size_t count = std::size_t(picture.width) * std::size_t(picture.height) * std::size_t(picture.channels);
  const std::size_t sampleBytes = picture.maxValue > 255 ? 2 : 1;
  if (pnm.size() < at + count * sampleBytes) return {};
  for (std::size_t i = 0; i < count; ++i)
    picture.samples.push_back(sampleBytes == 1 ? pnm[at + i]
                                               : (std::uint32_t{pnm[at + 2 * i]} << 8) | pnm[at + 2 * i + 1]);
  return picture;
}

}  // namespace zelvane
