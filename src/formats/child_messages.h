#pragma once
// What the program and a decoder child say to each other. Both sides are
// built from the same sources, so the fixed messages go as they are in
// memory; `protocol` and the size of a message catch a child of another
// build. The child is not trusted: the program checks every size it sends.
//
//   child -> program  Ready (after it loaded its libraries and shut itself in)
//   program -> child  a request, with the file's descriptor; for a decode
//                     also the memfd the program made for the picture, of
//                     the size the admitted header allows and sealed
//                     against growing
//   child -> program  for a decode: Picture (the rows written into that
//                     memfd from its start, then the metadata and read
//                     notes packed); for a header: Header; for either,
//                     Failure or OutOfMemory
//
// The child makes no memory of its own to answer in: what it sends is
// bounded by what the program gave it, and the program checks the answer
// against the header it admitted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/reader_functions.h"
#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

inline constexpr std::uint32_t kChildProtocol = 0x5a430003;

// A header is read apart when the reader's library reads it: no library
// that decodes contained sees a file in the program itself.
enum class ChildTask : std::uint32_t { Decode, Header };

struct ChildRequest {
  std::uint32_t protocol = kChildProtocol;
  ChildTask task = ChildTask::Decode;
  std::int32_t reader = 0;  // the index the program's table of child decoders knows it by
  DecodeBudget budget;      // sent without its claim: the program has claimed the memory
};
static_assert(std::is_trivially_copyable_v<ChildRequest>);

enum class ChildAnswer : std::uint32_t { Ready, Picture, Header, Failure, OutOfMemory };

struct ChildReply {
  static constexpr std::size_t kMostReasonBytes = 1024;  // a longer reason is cut there

  std::uint32_t protocol = kChildProtocol;
  ChildAnswer answer = ChildAnswer::Failure;
  // Picture and Header: its size. Picture: its format, and how the memfd is
  // laid out. Header: the rest of the header.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t alpha = 0;
  std::int32_t bitsPerSample = 0;
  std::uint64_t peakBytes = 0;
  PixelFormat format = PixelFormat::Rgb;
  std::uint64_t pixelBytes = 0;  // the rows, from the start of the memfd
  std::uint64_t notesBytes = 0;  // packed metadata and notes, right after the rows
  // Failure (also Ready, when the child could not shut itself in).
  FailureKind kind = FailureKind::Damaged;
  std::uint32_t reasonBytes = 0;
  char reason[kMostReasonBytes] = {};
};
static_assert(std::is_trivially_copyable_v<ChildReply>);

// A header as a reply, and back: Damaged when the child's header cannot be
// a picture's.
ChildReply headerReply(const PictureHeader& header);
Result<PictureHeader> headerOf(const ChildReply& reply);
// A failure as a reply.
ChildReply failureReply(const Failure& failure);
// The failure a reply holds, its reason cut to what the child really sent.
Failure failureOf(const ChildReply& reply);

// A picture's metadata and read notes as bytes: a count of parts, then each
// part as its length and its bytes (EXIF, XMP, ICC, damage, each warning).
std::vector<std::uint8_t> packNotes(const PhotoMetadata* metadata, const ReadNotes* notes);

struct PictureNotes {
  PhotoMetadata metadata;
  ReadNotes notes;
};

// The most warnings of a file a child may pass on, and the most bytes of
// each: a file that makes its library warn a million times is said in a few
// dozen lines.
inline constexpr std::size_t kMostChildNotes = 32;
inline constexpr std::size_t kMostNoteBytes = 240;

// Of `count` warnings, how many are said one by one (one more than the
// most is as short as its count would be); the rest are one line,
// moreWarnings(count - kept).
std::uint64_t warningsKept(std::uint64_t count);
std::string moreWarnings(std::uint64_t count);

// A child's words as the program may print them: the first line only, cut
// to kMostNoteBytes, escaped as names are (core/shown_name.h).
std::string shownNote(std::string_view text);

// The parts back, every length checked against the bytes; Damaged when
// they do not add up. The warnings and the damage are as shownNote gives
// them; past kMostChildNotes warnings, one "and N more warnings" stands for
// the rest.
Result<PictureNotes> unpackNotes(std::span<const std::uint8_t> packed);

}  // namespace zelvane
