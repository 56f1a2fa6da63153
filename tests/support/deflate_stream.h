#pragma once
// A zlib stream of one unit of bytes repeated many times, made a unit at a
// time: a gigabyte of rows compresses to a megabyte without being held.
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace zelvane {

inline std::vector<std::uint8_t> deflateRepeated(const std::vector<std::uint8_t>& unit, std::uint64_t times) {
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[1 << 16];
  auto drain = [&](int flush) {
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  };
  for (std::uint64_t i = 0; i < times; ++i) {
    stream.next_in = const_cast<Bytef*>(unit.data());
    stream.avail_in = static_cast<uInt>(unit.size());
    drain(Z_NO_FLUSH);
  }
  stream.avail_in = 0;
  drain(Z_FINISH);
  deflateEnd(&stream);
  return out;
}

}  // namespace zelvane
