#pragma once
// WebP files made with libwebp's own encoder for the WebP reader's tests and
// the fuzz seeds: lossy or lossless, with or without alpha, metadata chunks
// added by libwebpmux, and animations (WebPAnimEncoder, or frames placed by
// hand on a larger canvas). Also dwebp's decode and libwebp's animation
// decoder's first frame, the references the reader is held to.
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace zelvane {

struct WebpSource {
  int width = 41;
  int height = 33;
  bool alpha = false;
  int seed = 0;  // another picture for another seed
};

// R,G,B(,A) rows of a picture with edges and gradients, alpha running
// through 0 and 255.
inline std::vector<std::uint8_t> webpSourcePixels(const WebpSource& s) {
  const int channels = s.alpha ? 4 : 3;
  std::vector<std::uint8_t> pixels(std::size_t(s.width) * s.height * channels);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t(y) * s.width + x) * channels;
      // A little noise, so that a lossless file holds more pixels than header.
      const unsigned noise = ((unsigned(x) * 2654435761u + unsigned(y) * 40503u) >> 13) % 29;
      p[0] = static_cast<std::uint8_t>(x * 255 / s.width + s.seed * 40 + noise);
      p[1] = static_cast<std::uint8_t>((x / 5 + y / 4) % 2 ? 220 - s.seed * 30 : 30);
      p[2] = static_cast<std::uint8_t>(y * 255 / s.height);
      if (s.alpha)
        p[3] = static_cast<std::uint8_t>(x < s.width / 4 ? 0 : y < s.height / 3 ? 255 : (x * 7 + y * 3) % 256);
    }
  return pixels;
}

inline std::vector<std::uint8_t> webpTake(std::uint8_t* output, std::size_t size) {
  std::vector<std::uint8_t> file(output, output + size);
  WebPFree(output);
  return file;
}

// A still WebP: lossy at `quality`, or lossless when quality < 0.
inline std::vector<std::uint8_t> webpEncode(const WebpSource& s, float quality) {
  const std::vector<std::uint8_t> pixels = webpSourcePixels(s);
  const int stride = s.width * (s.alpha ? 4 : 3);
  std::uint8_t* output = nullptr;
  std::size_t size = 0;
  if (quality < 0)
    size = s.alpha ? WebPEncodeLosslessRGBA(pixels.data(), s.width, s.height, stride, &output)
                   : WebPEncodeLosslessRGB(pixels.data(), s.width, s.height, stride, &output);
  else
    size = s.alpha ? WebPEncodeRGBA(pixels.data(), s.width, s.height, stride, quality, &output)
                   : WebPEncodeRGB(pixels.data(), s.width, s.height, stride, quality, &output);
  return size ? webpTake(output, size) : std::vector<std::uint8_t>();
}

// `image` with metadata chunks added ("ICCP", "EXIF", "XMP "), through libwebpmux.
inline std::vector<std::uint8_t> webpWithChunks(
    const std::vector<std::uint8_t>& image,
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& chunks) {
  const WebPData data{image.data(), image.size()};
  WebPMux* mux = WebPMuxCreate(&data, 1);
  if (!mux) return {};
  for (const auto& [fourcc, bytes] : chunks) {
    const WebPData chunk{bytes.data(), bytes.size()};
    WebPMuxSetChunk(mux, fourcc, &chunk, 1);
  }
  WebPData assembled{nullptr, 0};
  const bool ok = WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) return {};
  std::vector<std::uint8_t> file(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return file;
}

// An animation of three frames made by WebPAnimEncoder, lossy or lossless.
inline std::vector<std::uint8_t> webpAnimation(const WebpSource& s, bool lossless) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return {};
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(s.width, s.height, &options);
  if (!encoder) return {};
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  config.quality = 70;
  bool ok = true;
  for (int frame = 0; frame < 3 && ok; ++frame) {
    WebpSource source = s;
    source.alpha = true;
    source.seed = s.seed + frame;
    std::vector<std::uint8_t> pixels = webpSourcePixels(source);
    if (!s.alpha)
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = s.width;
    picture.height = s.height;
    picture.use_argb = 1;
    ok = WebPPictureImportRGBA(&picture, pixels.data(), s.width * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
    WebPPictureFree(&picture);
  }
  WebPData assembled{nullptr, 0};
  ok = ok && WebPAnimEncoderAdd(encoder, nullptr, 300, nullptr) && WebPAnimEncoderAssemble(encoder, &assembled);
  WebPAnimEncoderDelete(encoder);
  if (!ok) return {};
  std::vector<std::uint8_t> file(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return file;
}

// An animation on a canvas of `canvasWidth` x `canvasHeight` whose first
// frame, `first`, lies at (x, y) (even), a second frame covering all.
inline std::vector<std::uint8_t> webpPlacedAnimation(const std::vector<std::uint8_t>& first, int x, int y,
                                                     int canvasWidth, int canvasHeight) {
  WebPMux* mux = WebPMuxNew();
  if (!mux) return {};
  const std::vector<std::uint8_t> second = webpEncode({canvasWidth, canvasHeight, false, 3}, 60);
  WebPMuxFrameInfo frame{};
  frame.bitstream = {first.data(), first.size()};
  frame.x_offset = x;
  frame.y_offset = y;
  frame.duration = 100;
  frame.id = WEBP_CHUNK_ANMF;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_BLEND;
  bool ok = WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
  frame.bitstream = {second.data(), second.size()};
  frame.x_offset = frame.y_offset = 0;
  ok = ok && WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
  const WebPMuxAnimParams params{0xFF336699u, 0};
  ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
       WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight) == WEBP_MUX_OK;
  WebPData assembled{nullptr, 0};
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) return {};
  std::vector<std::uint8_t> file(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return file;
}

// A decode as a tool gives it: R,G,B or R,G,B,A rows, top first.
struct WebpReference {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> samples;
};

// dwebp's decode of `file`: -ppm (R,G,B), or -pam (R,G,B,A) with `alpha`.
inline WebpReference dwebpOf(const std::vector<std::uint8_t>& file, bool alpha, const ScratchFolder& scratch) {
  const std::string in = scratch.file("dwebp.webp"), out = scratch.file(alpha ? "dwebp.pam" : "dwebp.ppm");
  writeFile(in, file);
  const std::string command =
      std::string("dwebp -quiet ") + (alpha ? "-pam" : "-ppm") + " '" + in + "' -o '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  const std::vector<std::uint8_t> bytes = readFile(out);
  // The header is text lines; the samples follow the last one.
  WebpReference reference;
  std::string header(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 200));
  std::size_t end = 0;
  if (alpha) {
    end = header.find("ENDHDR\n");
    if (end == std::string::npos) return {};
    end += 7;
    std::sscanf(header.c_str(), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d", &reference.width, &reference.height,
                &reference.channels);
  } else {
    int top = 0, consumed = 0;
    if (std::sscanf(header.c_str(), "P6 %d %d %d%n", &reference.width, &reference.height, &top, &consumed) != 3)
      return {};
    end = std::size_t(consumed) + 1;
    reference.channels = 3;
  }
  reference.samples.assign(bytes.begin() + std::ptrdiff_t(end), bytes.end());
  if (reference.samples.size() != std::size_t(reference.width) * reference.height * reference.channels) return {};
  return reference;
}

// libwebp's animation decoder's first frame (R,G,B,A on a clear canvas).
inline WebpReference firstAnimationFrame(const std::vector<std::uint8_t>& file) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return {};
  options.color_mode = MODE_RGBA;
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return {};
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  WebpReference reference;
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
    reference.width = int(info.canvas_width);
    reference.height = int(info.canvas_height);
    reference.channels = 4;
    reference.samples.assign(canvas, canvas + std::size_t(reference.width) * reference.height * 4);
  }
  WebPAnimDecoderDelete(decoder);
  return reference;
}

}  // namespace zelvane
