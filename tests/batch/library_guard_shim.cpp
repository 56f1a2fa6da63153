// Loaded with LD_PRELOAD into the program under test: the first call a
// reader makes into each library that decodes contained (libspng, libtiff,
// giflib, libwebp, libheif, libjxl) ends the process with a line on standard
// error when it is made in the program itself rather than in a decoder child
// (a process started with --decoder-child). In a child the call goes on to
// the library, found in whatever loaded it: the program, or a module of its
// opened with its libraries kept to itself.
#include <dlfcn.h>
#include <gif_lib.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <spng.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Read once, before main and before a child shuts itself in.
bool inDecoderChild() {
  static const bool child = [] {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(file), {}};
    return line.find(std::string("--decoder-child") + '\0') != std::string::npos;
  }();
  return child;
}
[[gnu::constructor]] void readWhereWeAre() { (void)inDecoderChild(); }

[[noreturn]] void fail(const char* what, const char* name) {
  const std::string line = std::string("zelvane-test: ") + what + " " + name + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  std::abort();
}

// The library's own `name`, after a check that this is a decoder child.
template <typename Function>
Function allowed(const char* library, const char* name) {
  if (!inDecoderChild()) fail("called in the program itself:", name);
  void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  void* symbol = handle ? ::dlsym(handle, name) : nullptr;
  if (!symbol) fail("cannot find", name);
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

extern "C" {

spng_ctx* spng_ctx_new(int flags) { return allowed<decltype(&spng_ctx_new)>("libspng.so.0", "spng_ctx_new")(flags); }

TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                     TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
  return allowed<decltype(&TIFFClientOpen)>("libtiff.so.6", "TIFFClientOpen")(name, mode, handle, read, write, seek,
                                                                              close, size, map, unmap);
}

TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                        TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                        TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
  return allowed<decltype(&TIFFClientOpenExt)>("libtiff.so.6", "TIFFClientOpenExt")(
      name, mode, handle, read, write, seek, close, size, map, unmap, options);
}

GifFileType* DGifOpen(void* user, InputFunc read, int* error) {
  return allowed<decltype(&DGifOpen)>("libgif.so.7", "DGifOpen")(user, read, error);
}

VP8StatusCode WebPGetFeaturesInternal(const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version) {
  return allowed<decltype(&WebPGetFeaturesInternal)>("libwebp.so.7", "WebPGetFeaturesInternal")(data, size, features,
                                                                                                version);
}

WebPDemuxer* WebPDemuxInternal(const WebPData* data, int partial, WebPDemuxState* state, int version) {
  return allowed<decltype(&WebPDemuxInternal)>("libwebpdemux.so.2", "WebPDemuxInternal")(data, partial, state, version);
}

heif_context* heif_context_alloc() {
  return allowed<decltype(&heif_context_alloc)>("libheif.so.1", "heif_context_alloc")();
}

JxlDecoder* JxlDecoderCreate(const JxlMemoryManager* memory) {
  return allowed<decltype(&JxlDecoderCreate)>("libjxl.so.0.7", "JxlDecoderCreate")(memory);
}

JxlSignature JxlSignatureCheck(const uint8_t* bytes, size_t size) {
  return allowed<decltype(&JxlSignatureCheck)>("libjxl.so.0.7", "JxlSignatureCheck")(bytes, size);
}

}  // extern "C"
