// Qt's image readers (PNG, GIF, WebP, TIFF), a module of their own
// (zelvane_qt_readers.so) that a batch opens only for a file of theirs
// (codec/module_formats.h): a batch of BMP and JPEG files never loads Qt.
#include <cstdint>

#include "codec/module_formats.h"
#include "platform/qt/qt_image_formats.h"

namespace {

const zelvane::QtImageFormats kReaders;
const zelvane::FormatsModuleTable kTable{&kReaders};

}  // namespace

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_qt_readers_module(std::uint32_t version) {
  return version == zelvane::FormatsModuleTable::kVersion ? &kTable : nullptr;
}
