/*
 * Presents a span of bytes to libtiff as a read-only, memory-mapped file. The constructor builds
 * options for this one open: they route libtiff's errors and warnings into messages_ and cap any
 * single allocation. It then opens the file through static callbacks that all get source_ as their
 * handle. read and seek move source_.position over the span, and map hands libtiff the span's own
 * storage.
 */
#include "codec/tiff_memory_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zelvane {
namespace {

// At most this many errors, and this many warnings, are kept; later ones are dropped.
constexpr std::size_t kMessagesKept = 8;

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::string formatted(const char* format, va_list arguments) {
  char text[512];
  // vsnprintf truncates longer messages to 511 characters plus the NUL.
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string message(text);
  // Trailing newlines, returns, spaces and periods go before comparing, so "Bad strip.\n" and "Bad
  // strip" are kept once as "Bad strip".
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

void keep(std::vector<std::string>& into, std::string message) {
  // Empty messages are never kept, and neither are duplicates.
  if (into.size() >= kMessagesKept || message.empty()) return;
  for (const std::string& kept : into)
    if (kept == message) return;
  into.push_back(std::move(message));
}

// Returning 1 tells libtiff the message is handled: its process-wide
// handlers (which print to standard error) are not called.
int onError(TIFF*, void* messages, const char*, const char* format, va_list arguments) {
  keep(static_cast<LibtiffMessages*>(messages)->errors, formatted(format, arguments));
  return 1;
}
int onWarning(TIFF*, void* messages, const char*, const char* format, va_list arguments) {
  keep(static_cast<LibtiffMessages*>(messages)->warnings, formatted(format, arguments));
  return 1;
}

}  // namespace

TiffMemoryFile::TiffMemoryFile(std::span<const std::uint8_t> bytes, std::uint64_t maxAllocation) {
  source_.bytes = bytes;
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  // Without options, tiff_ stays null and isOpen() is false.
  if (!options) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &messages_);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &messages_);
  // tmsize_t is signed, so a limit such as UINT64_MAX is clamped rather than cast to a negative
  // value.
  const std::uint64_t most = std::min<std::uint64_t>(maxAllocation, static_cast<std::uint64_t>(INT64_MAX));
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(most));
  // "r": read, mapped (the map below hands libtiff the bytes themselves).
  tiff_ = TIFFClientOpenExt("TIFF", "r", &source_, read, write, seek, close, size, map, unmap, options.get());
}

TiffMemoryFile::~TiffMemoryFile() {
  if (tiff_) TIFFClose(tiff_);
}

std::string TiffMemoryFile::firstError(const char* otherwise) const {
  return messages_.errors.empty() ? std::string(otherwise) : messages_.errors.front();
}

tmsize_t TiffMemoryFile::read(thandle_t handle, void* into, tmsize_t size) {
  Source& source = *static_cast<Source*>(handle);
  // Reading at or past the end gives 0 bytes, which libtiff takes as the end of data.
  if (size <= 0 || source.position >= source.bytes.size()) return 0;
  // Clamped to what remains: with 100 bytes, position 90 and size 32, count is 10.
  const std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), source.bytes.size() - source.position);
  std::memcpy(into, source.bytes.data() + source.position, count);
  source.position += count;
  return static_cast<tmsize_t>(count);
}

// Writes always fail, since the file is opened only for reading.
tmsize_t TiffMemoryFile::write(thandle_t, void*, tmsize_t) { return -1; }

toff_t TiffMemoryFile::seek(thandle_t handle, toff_t offset, int whence) {
  Source& source = *static_cast<Source*>(handle);
  std::uint64_t from = 0;
  if (whence == SEEK_CUR) from = source.position;
  // Any other whence counts from 0, as SEEK_SET does.
  if (whence == SEEK_END) from = source.bytes.size();
  // Past the end is allowed, as for a file; reads there give nothing.
  if (offset > UINT64_MAX - from) return static_cast<toff_t>(-1);
  source.position = from + offset;
  return source.position;
}

int TiffMemoryFile::close(thandle_t) { return 0; }

toff_t TiffMemoryFile::size(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }

// libtiff only reads mapped bytes when the file is opened for reading.
int TiffMemoryFile::map(thandle_t handle, void** base, toff_t* size) {
  Source& source = *static_cast<Source*>(handle);
  *base = const_cast<std::uint8_t*>(source.bytes.data());
  *size = source.bytes.size();
  // Nothing is allocated here, so unmap has nothing to free.
  return 1;
}

void TiffMemoryFile::unmap(thandle_t, void*, toff_t) {}

}  // namespace zelvane
