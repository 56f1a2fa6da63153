#pragma once
// A JPEG stream weighed from its markers alone, before any decoder sees it:
// for the JPEG-compressed strips and tiles of a TIFF file, which libtiff
// hands to libjpeg with none of the JPEG reader's weighing.
#include <cstdint>
#include <span>

#include "codec/jpeg_scan_weight.h"

namespace zelvane {

// Walks the markers of `stream` as libjpeg reads them (SOI, segments, scans
// whose coded data ends at the next marker, EOI), weighing each scan into
// `weight` (whose limits are those of the whole file); false once it is
// past a limit. `coefficientBlocks` is set to the blocks libjpeg keeps of
// the whole picture for a stream of several scans (0 for one scan of every
// component). A damaged stream is weighed as far as libjpeg could read it.
bool weighJpegStream(std::span<const std::uint8_t> stream, JpegScanWeight& weight, std::uint64_t& coefficientBlocks);

}  // namespace zelvane
