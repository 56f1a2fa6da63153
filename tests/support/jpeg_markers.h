#pragma once
// A JPEG file read segment by segment, and changed at one marker, for tests
// that look inside files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bmp_writer.h"

namespace zelvane {

struct JpegSegment {
  std::uint8_t marker;
  Bytes body;  // without marker and length
};

// The segments up to and including SOS, then the entropy-coded data, then
// what follows it.
struct ParsedJpeg {
  std::vector<JpegSegment> segments;
  Bytes scan;
  Bytes tail;
};

inline ParsedJpeg parseJpeg(const Bytes& file) {
  ParsedJpeg parsed;
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return parsed;
  parsed.segments.push_back({0xD8, {}});
  std::size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF) {
    const std::uint8_t marker = file[i + 1];
    const std::size_t length = static_cast<std::size_t>(file[i + 2] << 8 | file[i + 3]);
    if (length < 2 || i + 2 + length > file.size()) break;
    parsed.segments.push_back({marker, Bytes(file.begin() + i + 4, file.begin() + i + 2 + length)});
    i += 2 + length;
    if (marker == 0xDA) break;
  }
  // The scan ends at the first marker that is neither a stuffed 0 nor a restart.
  std::size_t end = i;
  while (end + 1 < file.size() &&
         !(file[end] == 0xFF && file[end + 1] != 0 && !(file[end + 1] >= 0xD0 && file[end + 1] <= 0xD7)))
    ++end;
  parsed.scan.assign(file.begin() + i, file.begin() + end);
  parsed.tail.assign(file.begin() + end, file.end());
  return parsed;
}

// Where the body of the first segment with this marker starts (after its
// length), or 0 when the file has none.
inline std::size_t segmentBodyOffset(const Bytes& file, std::uint8_t marker) {
  std::size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF) {
    if (file[i + 1] == marker) return i + 4;
    if (file[i + 1] == 0xDA) break;
    i += 2 + static_cast<std::size_t>(file[i + 2] << 8 | file[i + 3]);
  }
  return 0;
}

}  // namespace zelvane
