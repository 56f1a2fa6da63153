#include "platform/file_system.h"
#include "platform/qt/qt_image_formats.h"
#include "platform/qt/qt_session.h"
#include "ui/event_loop.h"

int main(int argc, char** argv) {
  const std::unique_ptr<zelvane::QtSession> qt = zelvane::QtSession::start(argc, argv);
  if (!qt) return 1;
  zelvane::PosixFileSystem files;
  const zelvane::QtImageFormats otherFormats;
  return zelvane::runMainWindow(qt->toolkit(), qt->dialogs(), qt->screen(), files, &otherFormats);
}
