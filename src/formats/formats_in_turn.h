/*
 * Presents several OtherFormats as one. The first reader in list order that recognises a file's
 * head decodes it, and patterns and names join each reader's non-empty text with a separator.
 */
#pragma once
// Several sets of readers as one: each is asked in turn.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "formats/other_formats.h"

namespace zelvane {

class FormatsInTurn final : public OtherFormats {
 public:
  // The readers stay owned by the caller and must outlive this object.
  FormatsInTurn(std::initializer_list<const OtherFormats*> readers) : readers_(readers) {}

  // Order matters: when two readers recognise the same head, the earlier one in the list wins.
  bool recognises(std::span<const std::uint8_t> head) const override { return taker(head) != nullptr; }
  Result<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const override {
    // Only the head goes to recognises. A file shorter than kFormatSniffBytes is passed whole.
    const OtherFormats* reader = taker(bytes.first(std::min(bytes.size(), kFormatSniffBytes)));
    if (!reader) return Failure{FailureKind::NotAPicture, "it is not a picture Zelvane reads"};
    return reader->decode(bytes, budget);
  }
  std::string patterns() const override { return joined(&OtherFormats::patterns, " "); }
  std::string names() const override { return joined(&OtherFormats::names, ", "); }

 private:
  const OtherFormats* taker(std::span<const std::uint8_t> head) const {
    for (const OtherFormats* reader : readers_)
      if (reader->recognises(head)) return reader;
    return nullptr;
  }
  std::string joined(std::string (OtherFormats::*part)() const, const char* separator) const {
    std::string all;
    for (const OtherFormats* reader : readers_) {
      const std::string text = (reader->*part)();
      // Empty texts are skipped, so no separator is doubled. For example, "a", "" and "b" give "a,
      // b".
      if (!text.empty()) all += (all.empty() ? "" : separator) + text;
    }
    return all;
  }

  // Pointers that are not owned; the caller keeps the readers alive.
  std::vector<const OtherFormats*> readers_;
};

}  // namespace zelvane
