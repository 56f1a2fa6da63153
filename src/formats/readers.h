#pragma once
// The table's readers as a run uses them: the reader that takes a file, its
// module opened the first time it is needed, its names for the user.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/decoder_child.h"
#include "formats/decoder_children.h"
#include "formats/reader_table.h"
#include "platform/on_demand_module.h"

namespace zelvane {

class Readers {
 public:
  // Modules are looked for in `moduleFolders` (by default where the
  // program's modules are). Contained rows decode in `children` when given;
  // without, everything decodes here (the fuzzers, the tests of a reader).
  explicit Readers(const std::vector<std::string>& moduleFolders = programModuleFolders(),
                   DecoderChildren* children = nullptr);
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // The row whose format a file beginning with `head` is of, or null.
  static const ReaderRow* taker(std::span<const std::uint8_t> head);

  // The row's header, from its module when it has none of its own; null
  // when the reader weighs its decode itself.
  Result<PictureHeader> header(const ReaderRow& row, std::span<const std::uint8_t> bytes) const;
  // The row's decode, here, on this thread.
  Result<Picture> decode(const ReaderRow& row, std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const;

  // Whether the row decodes in a child process here.
  bool decodesApart(const ReaderRow& row) const {
    return children_ != nullptr && row.containment == Containment::Contained;
  }
  // The row's decode in a child, of the open file `file` of `fileBytes`
  // bytes, in two steps: its header read in a child, and the decode it
  // weighs claimed from the budget here; then the decode, the child held to
  // the same limits and its picture held to the header. The program reads
  // none of the file's bytes but its first. A stop kills the child.
  Result<PictureHeader> claimApart(const ReaderRow& row, int file, std::uint64_t fileBytes, const DecodeBudget& budget,
                                   const std::stop_token& stop) const;
  Result<Picture> decodeApart(const ReaderRow& row, int file, const PictureHeader& header, const DecodeBudget& budget,
                              const std::stop_token& stop) const;
  // What a decoder child of the program decodes with: every module opened
  // before the child is shut in, then each row's decode by its index.
  ChildDecoders childDecoders() const;

  // Whether the module of any row has been opened (its libraries loaded).
  bool anyModuleOpen() const;

  // "BMP, JPEG, PNG, ...": every format in the table's order.
  static std::string names();
  // Every file pattern of the table, in its order.
  static std::vector<std::string> patterns();

 private:
  Result<const ReaderModuleTable*> moduleTable(const ReaderRow& row) const;

  struct Module {
    const char* fileName;
    std::unique_ptr<OnDemandModule> module;
  };
  std::vector<Module> modules_;  // one for each module file of the table
  DecoderChildren* children_;
};

}  // namespace zelvane
