// The floor the batch is measured against: libjpeg-turbo alone, a JPEG
// decoded and encoded again a band of rows at a time in one process, with the
// batch's settings (exact integer DCT, quality 80, baseline) and no filter.
//   stream_floor INPUT.jpg OUTPUT.jpg
#include <cstdio>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stream_floor INPUT.jpg OUTPUT.jpg\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!in || !out) {
    std::perror("stream_floor");
    return 1;
  }
  jpeg_decompress_struct reading;
  jpeg_compress_struct writing;
  jpeg_error_mgr readErrors, writeErrors;
  reading.err = jpeg_std_error(&readErrors);
  writing.err = jpeg_std_error(&writeErrors);
  jpeg_create_decompress(&reading);
  jpeg_create_compress(&writing);
  jpeg_stdio_src(&reading, in);
  jpeg_stdio_dest(&writing, out);
  jpeg_read_header(&reading, TRUE);
  reading.out_color_space = JCS_RGB;
  reading.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&reading);
  writing.image_width = reading.output_width;
  writing.image_height = reading.output_height;
  writing.input_components = 3;
  writing.in_color_space = JCS_RGB;
  jpeg_set_defaults(&writing);
  jpeg_set_quality(&writing, 80, TRUE);
  jpeg_start_compress(&writing, TRUE);
  constexpr int kBand = 16;
  const std::size_t stride = std::size_t{reading.output_width} * 3;
  std::vector<JSAMPLE> band(stride * kBand);
  JSAMPROW rows[kBand];
  for (int i = 0; i < kBand; ++i) rows[i] = band.data() + stride * i;
  while (reading.output_scanline < reading.output_height) {
    JDIMENSION got = 0;
    while (got < kBand && reading.output_scanline < reading.output_height)
      got += jpeg_read_scanlines(&reading, rows + got, kBand - got);
    jpeg_write_scanlines(&writing, rows, got);
  }
  jpeg_finish_decompress(&reading);
  jpeg_finish_compress(&writing);
  jpeg_destroy_decompress(&reading);
  jpeg_destroy_compress(&writing);
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
