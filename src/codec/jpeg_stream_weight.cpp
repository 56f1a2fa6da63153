#include "codec/jpeg_stream_weight.h"

#include <algorithm>
#include <cstddef>

namespace zelvane {
namespace {

// As many as libjpeg takes (MAX_COMPONENTS, MAX_COMPS_IN_SCAN): a frame the
// walk gave up on would be decoded unweighed.
constexpr int kMostComponents = 10;
constexpr int kMostComponentsInScan = 4;

struct Component {
  int id = 0;
  int h = 1, v = 1;  // sampling factors
};

struct Frame {
  bool seen = false;
  bool progressive = false;
  bool arithmetic = false;
  std::uint64_t width = 0, height = 0;
  int count = 0;
  Component components[kMostComponents];
  int hMax = 1, vMax = 1;

  // A component's blocks across and down, as libjpeg counts them.
  std::uint64_t blocksAcross(const Component& c) const { return ceilDivide(width * c.h, std::uint64_t(hMax) * 8); }
  std::uint64_t blocksDown(const Component& c) const { return ceilDivide(height * c.v, std::uint64_t(vMax) * 8); }
  static std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit; }
};

std::uint64_t roundUp(std::uint64_t value, int unit) {
  const auto u = static_cast<std::uint64_t>(std::max(unit, 1));
  return (value + u - 1) / u * u;
}

// The position just after the next marker's code at or after `at`, and the
// code; libjpeg skips any bytes before an FF and FF fill bytes, and FF 00
// (a coded FF) is no marker. 0 when the stream ends first.
std::size_t nextMarker(std::span<const std::uint8_t> s, std::size_t at, std::uint8_t& code) {
  for (std::size_t i = at; i + 1 < s.size(); ++i) {
    if (s[i] != 0xFF || s[i + 1] == 0xFF || s[i + 1] == 0x00) continue;
    code = s[i + 1];
    return i + 2;
  }
  return 0;
}

bool isFrame(std::uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

bool readFrame(std::span<const std::uint8_t> body, Frame& frame) {
  if (body.size() < 6) return false;
  frame.height = std::uint64_t{body[1]} << 8 | body[2];
  frame.width = std::uint64_t{body[3]} << 8 | body[4];
  frame.count = body[5];
  if (frame.count < 1 || frame.count > kMostComponents || body.size() < 6 + 3 * std::size_t(frame.count)) return false;
  for (int c = 0; c < frame.count; ++c) {
    Component& component = frame.components[c];
    component.id = body[6 + 3 * c];
    component.h = std::max(body[7 + 3 * c] >> 4, 1);
    component.v = std::max(body[7 + 3 * c] & 15, 1);
    frame.hMax = std::max(frame.hMax, component.h);
    frame.vMax = std::max(frame.vMax, component.v);
  }
  frame.seen = true;
  return true;
}

// The blocks a scan walks: those of each of its components.
bool readScan(std::span<const std::uint8_t> body, const Frame& frame, JpegScan& scan, int& components) {
  if (body.empty()) return false;
  components = body[0];
  if (components < 1 || components > kMostComponentsInScan || body.size() < 1 + 2 * std::size_t(components) + 3)
    return false;
  for (int i = 0; i < components; ++i) {
    const int id = body[1 + 2 * i];
    const Component* c = std::find_if(frame.components, frame.components + frame.count,
                                      [id](const Component& known) { return known.id == id; });
    if (c == frame.components + frame.count) return false;
    scan.blocks += frame.blocksAcross(*c) * frame.blocksDown(*c);
  }
  scan.bandStart = body[1 + 2 * components];
  scan.bandEnd = body[2 + 2 * components];
  scan.arithmetic = frame.arithmetic;
  scan.progressive = frame.progressive;
  return true;
}

}  // namespace

bool weighJpegStream(std::span<const std::uint8_t> stream, JpegScanWeight& weight, std::uint64_t& coefficientBlocks) {
  coefficientBlocks = 0;
  // libjpeg reads nothing of a stream that does not begin with SOI.
  if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != 0xD8) return true;
  Frame frame;
  int scans = 0;
  std::uint8_t code = 0;
  for (std::size_t at = 2; (at = nextMarker(stream, at, code)) != 0;) {
    if (code == 0xD9 || code == 0xD8) break;  // EOI; a second SOI libjpeg refuses
    // Restart markers and TEM stand alone; so do the codes below SOF0, which
    // libjpeg refuses outside a scan and skips alone inside one (looking for
    // a restart marker): a length read after one could hide a scan.
    if (code < 0xC0 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (at + 2 > stream.size()) break;
    // libjpeg skips a segment too short for its length as if it were empty.
    const std::size_t length = std::max<std::size_t>(std::size_t{stream[at]} << 8 | stream[at + 1], 2);
    const std::span<const std::uint8_t> body = stream.subspan(at + 2, std::min(length, stream.size() - at) - 2);
    if (isFrame(code)) {
      if (frame.seen) break;  // libjpeg refuses a second frame
      frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
      frame.arithmetic = code >= 0xC9;
      if (!readFrame(body, frame)) break;
    } else if (code == 0xDA) {
      JpegScan scan;
      int components = 0;
      if (!frame.seen || !readScan(body, frame, scan, components)) break;
      scan.number = ++scans;
      // Several scans, or one of only some components: libjpeg keeps the
      // coefficients of every component until the last.
      if (scans == 1 && (frame.progressive || components < frame.count))
        for (int c = 0; c < frame.count; ++c)
          coefficientBlocks += roundUp(frame.blocksAcross(frame.components[c]), frame.components[c].h) *
                               roundUp(frame.blocksDown(frame.components[c]), frame.components[c].v);
      if (!weighScan(weight, scan)) return false;
    }
    at += length;  // the scan's coded data, if any, is skipped by the search for the next marker
  }
  return true;
}

}  // namespace zelvane
