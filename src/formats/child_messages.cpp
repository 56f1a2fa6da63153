/*
 * Converts between the fixed-size ChildReply and the program's headers and failures, and packs a
 * picture's metadata and read notes into one flat byte stream the child sends after its rows. The
 * stream is a part count, then each part as a 64-bit length and its bytes. PartReader reads parts
 * from the front and refuses any length longer than what is left. Text that came from the child
 * goes through shownNote before the program keeps it. unpackNotes keeps at most kMostChildNotes
 * warnings and adds one summary line for the rest. Both sides must keep the four fixed parts in
 * one order: EXIF, XMP, ICC, damage.
 */
#include "formats/child_messages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/shown_name.h"

namespace zelvane {
namespace {

// The fixed parts before the warnings.
constexpr std::uint64_t kFixedParts = 4;

// The value goes in the machine's own width and byte order, which the reader reads back the same
// way because both sides are one build.
void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename Container>
void putPart(std::vector<std::uint8_t>& out, const Container& part) {
  putNumber(out, part.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
  out.insert(out.end(), bytes, bytes + part.size());
}

// Reads parts off the front of the packed bytes, each within what is left.
class PartReader {
 public:
  explicit PartReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  bool number(std::uint64_t& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_ = rest_.subspan(sizeof value);
    return true;
  }
  template <typename Container>
  bool part(Container& into) {
    std::uint64_t length;
    // The length is compared as 64 bits against the bytes left, so a huge length from the child
    // fails here and nothing is read past the end.
    if (!number(length) || length > rest_.size()) return false;
    into.assign(reinterpret_cast<const typename Container::value_type*>(rest_.data()),
                reinterpret_cast<const typename Container::value_type*>(rest_.data()) + length);
    rest_ = rest_.subspan(length);
    return true;
  }
  std::size_t left() const { return rest_.size(); }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace

ChildReply headerReply(const PictureHeader& header) {
  ChildReply reply;
  reply.answer = ChildAnswer::Header;
  reply.width = header.size.width;
  reply.height = header.size.height;
  reply.alpha = header.alpha ? 1 : 0;
  reply.bitsPerSample = header.bitsPerSample;
  reply.peakBytes = header.peakBytes;
  return reply;
}

Result<PictureHeader> headerOf(const ChildReply& reply) {
  // A size past what the program holds is the budget's to refuse, by its words.
  if (reply.width <= 0 || reply.height <= 0 || reply.alpha > 1 || reply.bitsPerSample <= 0 || reply.bitsPerSample > 32)
    return Failure{FailureKind::Damaged, "cannot be decoded: the decoder's answer does not add up"};
  PictureHeader header;
  header.size = {reply.width, reply.height};
  header.alpha = reply.alpha == 1;
  header.bitsPerSample = reply.bitsPerSample;
  header.peakBytes = reply.peakBytes;
  return header;
}

ChildReply failureReply(const Failure& failure) {
  ChildReply reply;
  reply.answer = ChildAnswer::Failure;
  reply.kind = failure.kind;
  // A longer reason is cut to the buffer: a 2000-byte reason sends its first 1024 bytes.
  reply.reasonBytes = static_cast<std::uint32_t>(std::min(failure.reason.size(), ChildReply::kMostReasonBytes));
  std::memcpy(reply.reason, failure.reason.data(), reply.reasonBytes);
  return reply;
}

Failure failureOf(const ChildReply& reply) {
  // The child's reasonBytes and kind are clamped again here, since the program cannot rely on
  // them; a kind outside the enum's range becomes Damaged.
  const std::size_t length = std::min<std::size_t>(reply.reasonBytes, ChildReply::kMostReasonBytes);
  const bool knownKind = reply.kind >= FailureKind::NotAPicture && reply.kind <= FailureKind::BadArguments;
  return {knownKind ? reply.kind : FailureKind::Damaged, shownNote(std::string_view(reply.reason, length))};
}

std::vector<std::uint8_t> packNotes(const PhotoMetadata* metadata, const ReadNotes* notes) {
  const PhotoMetadata none;
  const ReadNotes nothing;
  const PhotoMetadata& m = metadata ? *metadata : none;
  const ReadNotes& n = notes ? *notes : nothing;
  std::vector<std::uint8_t> out;
  putNumber(out, kFixedParts + n.warnings.size());
  putPart(out, m.exif);
  putPart(out, m.xmp);
  putPart(out, m.icc);
  putPart(out, n.damage);
  for (const std::string& warning : n.warnings) putPart(out, warning);
  return out;
}

Result<PictureNotes> unpackNotes(std::span<const std::uint8_t> packed) {
  const Failure broken{FailureKind::Damaged, "the decoder's answer does not add up"};
  PartReader reader(packed);
  std::uint64_t parts;
  // Each part takes at least its length: a count beyond that is a lie.
  if (!reader.number(parts) || parts < kFixedParts || parts > reader.left() / sizeof(std::uint64_t)) return broken;
  PictureNotes out;
  if (!reader.part(out.metadata.exif) || !reader.part(out.metadata.xmp) || !reader.part(out.metadata.icc) ||
      !reader.part(out.notes.damage))
    return broken;
  if (!out.notes.damage.empty()) {
    out.notes.damage = shownNote(out.notes.damage);
    // A damage note that shownNote turns empty, such as one of line breaks only, gets a plain
    // wording, so the damage is still reported.
    if (out.notes.damage.empty()) out.notes.damage = "its data is damaged";
  }
  const std::uint64_t warnings = parts - kFixedParts;
  const std::uint64_t kept = warningsKept(warnings);
  std::string warning;
  // Warnings past the kept ones are still read, so a bad length anywhere in the stream fails the
  // whole answer.
  for (std::uint64_t i = 0; i < warnings; ++i) {
    if (!reader.part(warning)) return broken;
    if (i < kept) out.notes.warnings.push_back(shownNote(warning));
  }
  if (kept < warnings) out.notes.warnings.push_back(moreWarnings(warnings - kept));
  return out;
}

// For example, 33 warnings are all kept, while 34 keep 32 and add "and 2 more warnings".
std::uint64_t warningsKept(std::uint64_t count) { return count > kMostChildNotes + 1 ? kMostChildNotes : count; }

std::string moreWarnings(std::uint64_t count) { return "and " + std::to_string(count) + " more warnings"; }

std::string shownNote(std::string_view text) {
  // The first line that says something: a leading line break must not
  // empty a damage note, which would then read as none.
  text.remove_prefix(std::min(text.find_first_not_of("\r\n"), text.size()));
  text = text.substr(0, text.find_first_of("\r\n"));
  // The cut counts bytes and may split a UTF-8 character; shownName then prints the cut bytes as
  // octal escapes.
  if (text.size() > kMostNoteBytes) text = text.substr(0, kMostNoteBytes);
  return shownName(text);
}

}  // namespace zelvane
