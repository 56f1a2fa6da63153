// Qt's image readers (PNG, GIF, WebP, TIFF), a module of their own
// (zelvane_qt_readers.so) that a batch opens only for a file of theirs
// (formats/module_formats.h): a batch of BMP and JPEG files never loads Qt.
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "formats/module_formats.h"
#include "platform/qt/qt_image_formats.h"
#include "platform/qt/qt_reader_host.h"

namespace {

// Made when the module is opened, put away by close() before the program
// ends: the host unloads Qt's plugins in order (platform/qt/qt_reader_host.h).
std::unique_ptr<zelvane::QtReaderHost> host;
std::unique_ptr<zelvane::QtImageFormats> readers;

void close() {
  readers.reset();
  host.reset();
}

}  // namespace

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_qt_readers_module(std::uint32_t version) {
  if (version != zelvane::FormatsModuleTable::kVersion) return nullptr;
  // Qt's application object belongs to the main thread. The program opens
  // this module there before its batch starts (ModuleFormats::openForAnyOf);
  // opened later by a worker, the readers go without it.
  if (::gettid() == ::getpid()) host = std::make_unique<zelvane::QtReaderHost>();
  readers = std::make_unique<zelvane::QtImageFormats>();
  static const zelvane::FormatsModuleTable table{readers.get(), close};
  return &table;
}
