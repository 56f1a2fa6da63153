#pragma once
// GIF through giflib: the first frame only, on its logical screen.
//
// The picture is the logical screen, grown to hold the first frame where the
// frame reaches past it. The frame's pixels take their colors from its own
// palette, else the global one (an index past the palette, or no palette at
// all, gives black). When the frame has a transparent color the picture is
// 32-bit: that color, and the screen the frame does not cover, have alpha 0
// (pixels 0,0,0,0). Without one it is 24-bit and the screen around the frame
// is the global palette's background color (black when there is none), as
// giflib's own gif2rgb draws it.
//
// A frame cut short or corrupt gives the rows it holds; its other rows are
// gray (128,128,128, opaque), with notes.damage set. Decoding stops when the
// frame is full: whatever follows (more codes, more frames) is skipped
// unread, block by block.
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"

namespace zelvane {

// True when the first bytes are "GIF87a" or "GIF89a".
bool looksLikeGif(std::span<const std::uint8_t> head);

// Size, alpha (the first frame has a transparent color), bits a sample and
// what the decode holds at its peak; read up to the first frame's header.
Result<PictureHeader> readGifHeader(std::span<const std::uint8_t> bytes);

Result<Picture> decodeGif(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
