#pragma once
// Every picture format Zelvane reads, a row each. Everything that names
// formats reads this table or is checked against it by a test: which reader
// takes a file, the open dialog's patterns, the message for a file that is no
// picture, --help, the manual page, the desktop entry and the metainfo. A new
// format is a reader file and a row.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"

namespace zelvane {

// How many first bytes decide a file's format.
inline constexpr std::size_t kFormatSniffBytes = 16;

// Where a reader's code is: in the program, or in a module of ours opened the
// first time a file of its format is met, so that a run that never meets one
// never loads its libraries.
struct ModulePlace {
  const char* fileName = nullptr;  // "zelvane_heif.so"; null: built in
  const char* entryPoint = nullptr;
  bool builtIn() const { return fileName == nullptr; }
};

// Contained: decoded in a limited child process (formats/decoder_children.h),
// for libraries that are not ours, so that a fault of theirs costs one file.
enum class Containment { InProcess, Contained };

struct ReaderRow {
  const char* name;        // as users know it: "PNG"
  const char* patterns;    // the open dialog's, blank-separated: "*.png"
  const char* mediaTypes;  // blank-separated: "image/png"
  // Whether a file that begins with `head` (its first kFormatSniffBytes, or
  // all of a shorter file) is of this format.
  bool (*recognises)(std::span<const std::uint8_t> head);
  HeaderFunction header;  // null: the module's
  DecodeFunction decode;  // null: the module's
  ModulePlace module;
  Containment containment;
  // Decoded in order, a band of rows at a time, without the whole picture:
  // an upright file streams to the encoder (formats/picture_file.h).
  bool streamsRows;
  // A contained decode's processor time for each million pixels its header
  // claims, beyond the few seconds any decode may take
  // (formats/decoder_children.h): a generous multiple of what the library
  // takes for a photo (reader_table.cpp says how it was measured). 0 for a
  // reader in process.
  unsigned cpuMsPerMegapixel;
};

// The rows, in the order files are tried and formats named.
std::span<const ReaderRow> readerTable();

}  // namespace zelvane
