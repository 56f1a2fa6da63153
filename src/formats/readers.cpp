/*
 * Readers makes one OnDemandModule for each distinct module file named in the reader table. It
 * then routes each row's header and decode to the row's own functions or, where those are null, to
 * that module's table. taker picks the first row whose recognises accepts the file's first bytes,
 * so the table's order settles overlapping signatures. Contained rows go through claimApart and
 * then decodeApart, which reach a decoder child by the row's index in the table. childDecoders
 * gives the child side the same lookups by that index.
 */
#include "formats/readers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace zelvane {
namespace {

// "read HEIC and AVIF pictures": the formats of every row the module serves.
std::string purposeOf(const char* fileName) {
  std::string names;
  for (const ReaderRow& row : readerTable()) {
    // Built-in rows are skipped before strcmp because their fileName is null.
    if (row.module.builtIn() || std::strcmp(row.module.fileName, fileName) != 0) continue;
    // With the HEIC and AVIF rows both on "zelvane_heif.so", this builds "HEIC and AVIF", so the
    // purpose reads "read HEIC and AVIF pictures".
    names += (names.empty() ? "" : " and ") + std::string(row.name);
  }
  return "read " + names + " pictures";
}

// The table's row by its index, as a decoder child is asked for it.
const ReaderRow* rowAt(int index) {
  const std::span<const ReaderRow> rows = readerTable();
  // A negative or past-the-end index gives null, because a child may ask for any number.
  return index >= 0 && static_cast<std::size_t>(index) < rows.size() ? &rows[static_cast<std::size_t>(index)] : nullptr;
}

// The row's index in the table, as a decoder child knows it.
int indexOf(const ReaderRow& row) { return static_cast<int>(&row - readerTable().data()); }

}  // namespace

Readers::Readers(const std::vector<std::string>& moduleFolders, DecoderChildren* children) : children_(children) {
  for (const ReaderRow& row : readerTable()) {
    if (row.module.builtIn()) continue;
    const bool known = std::any_of(modules_.begin(), modules_.end(),
                                   [&](const Module& m) { return std::strcmp(m.fileName, row.module.fileName) == 0; });
    // HEIC and AVIF name the same file, so the AVIF row finds it already known and both rows share
    // one OnDemandModule.
    if (known) continue;
    modules_.push_back({row.module.fileName,
                        std::make_unique<OnDemandModule>(ModuleDescription{row.module.fileName, row.module.entryPoint,
                                                                           purposeOf(row.module.fileName)},
                                                         moduleFolders)});
  }
}

const ReaderRow* Readers::taker(std::span<const std::uint8_t> head) {
  // The head is trimmed so every recognises sees the same bytes whether it is given the whole
  // file, as decodePicture gives it, or only the start.
  head = head.first(std::min(head.size(), kFormatSniffBytes));
  for (const ReaderRow& row : readerTable())
    if (row.recognises(head)) return &row;
  return nullptr;
}

Result<const ReaderModuleTable*> Readers::moduleTable(const ReaderRow& row) const {
  for (const Module& m : modules_)
    if (std::strcmp(m.fileName, row.module.fileName) == 0) return m.module->table<ReaderModuleTable>();
  // This is reached only when no module was made for the row's file name.
  return Failure{FailureKind::NotAPicture, "no reader of Zelvane's reads " + std::string(row.name) + " pictures"};
}

Result<PictureHeader> Readers::header(const ReaderRow& row, std::span<const std::uint8_t> bytes) const {
  // The row's own header is used first. A built-in row without one fails without touching any
  // module. Otherwise the module's table is used, and a module that gives no header function fails
  // too.
  if (row.header) return row.header(bytes);
  if (row.module.builtIn()) return Failure{FailureKind::NotAPicture, "its reader reads no header of its own"};
  const Result<const ReaderModuleTable*> table = moduleTable(row);
  if (!table) return table.failure();
  if (!(*table)->header) return Failure{FailureKind::NotAPicture, "its reader reads no header of its own"};
  return (*table)->header(bytes);
}

Result<Picture> Readers::decode(const ReaderRow& row, std::span<const std::uint8_t> bytes,
                                const DecodeBudget& budget) const {
  // A null decode in the row means the module's decode is used, as for HEIC, AVIF and JPEG XL.
  if (row.decode) return row.decode(bytes, budget);
  const Result<const ReaderModuleTable*> table = moduleTable(row);
  if (!table) return table.failure();
  return (*table)->decode(bytes, budget);
}

Result<PictureHeader> Readers::claimApart(const ReaderRow& row, int file, std::uint64_t fileBytes,
                                          const DecodeBudget& budget, const std::stop_token& stop) const {
  // The header too is read in the child: no library that decodes contained
  // reads a byte of a file in the program.
  Result<PictureHeader> header = children_->header(indexOf(row), file, fileBytes, budget, stop);
  // A failed header is returned as it is, before any of the budget is claimed.
  if (!header) return header;
  // The product is computed in 64 bits: 70000 × 70000 is 4.9 billion, which is past 32 bits.
  const std::uint64_t pixels = std::uint64_t(header->size.width) * std::uint64_t(header->size.height);
  // The run's share is claimed here; the child is held to the same limits.
  if (std::optional<Failure> refused = budget.refusal(pixels, header->peakBytes, fileBytes)) return *refused;
  return header;
}

Result<Picture> Readers::decodeApart(const ReaderRow& row, int file, const PictureHeader& header,
                                     const DecodeBudget& budget, const std::stop_token& stop) const {
  // The copy drops the claim, so the child's decode is held to the same limits without taking the
  // run's share a second time after claimApart.
  DecodeBudget limits = budget;
  limits.claim = nullptr;
  // The row's figure becomes the time allowance for each megapixel, for example 1000 ms for HEIC.
  return children_->decode(indexOf(row), file, header, limits, stop, std::chrono::milliseconds(row.cpuMsPerMegapixel));
}

ChildDecoders Readers::childDecoders() const {
  ChildDecoders decoders;
  decoders.prepare = [this] {
    // Each module's table is asked for, so every module is opened before the child decodes; the
    // results are dropped.
    for (const Module& m : modules_) (void)m.module->table<ReaderModuleTable>();
  };
  decoders.decoderOf = [this](int index) -> DecodeFunction {
    const ReaderRow* row = rowAt(index);
    // The row's own decode is returned when it is set, and null for an index outside the table;
    // otherwise the module's decode is returned.
    if (!row || row->decode) return row ? row->decode : nullptr;
    const Result<const ReaderModuleTable*> table = moduleTable(*row);
    return table ? (*table)->decode : nullptr;
  };
  decoders.headerOf = [this](int index) -> HeaderFunction {
    const ReaderRow* row = rowAt(index);
    // A built-in row without a header, such as BMP or JPEG, gets null here instead of a module
    // lookup.
    if (!row || row->header || row->module.builtIn()) return row ? row->header : nullptr;
    const Result<const ReaderModuleTable*> table = moduleTable(*row);
    return table ? (*table)->header : nullptr;
  };
  decoders.whyNone = [this](int index) -> Failure {
    const ReaderRow* row = rowAt(index);
    if (row && !row->module.builtIn())
      if (const Result<const ReaderModuleTable*> table = moduleTable(*row); !table) return table.failure();
    return {FailureKind::NotAPicture, "no reader of the decoder takes it"};
  };
  return decoders;
}

bool Readers::anyModuleOpen() const {
  return std::any_of(modules_.begin(), modules_.end(), [](const Module& m) { return m.module->isOpen(); });
}

std::string Readers::names() {
  std::string all;
  // With the current table this gives "BMP, JPEG, PNG, GIF, WebP, TIFF, HEIC, AVIF, JPEG XL".
  for (const ReaderRow& row : readerTable()) all += (all.empty() ? "" : ", ") + std::string(row.name);
  return all;
}

std::vector<std::string> Readers::patterns() {
  std::vector<std::string> all;
  for (const ReaderRow& row : readerTable()) {
    std::istringstream words(row.patterns);
    // The row's patterns are split on blanks, so "*.tif *.tiff" adds two entries.
    for (std::string pattern; words >> pattern;) all.push_back(pattern);
  }
  return all;
}

}  // namespace zelvane
