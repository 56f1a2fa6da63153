#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_command.h"
#include "platform/file_system.h"
#include "platform/qt/qt_image_formats.h"
#include "platform/qt/qt_session.h"
#include "ui/event_loop.h"

int main(int argc, char** argv) {
  // The batch mode runs before any Qt session: it needs no display.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (zelvane::asksForBatch(args)) {
    const zelvane::QtImageFormats otherFormats;
    return zelvane::runBatch(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1}, &otherFormats);
  }
  const std::unique_ptr<zelvane::QtSession> qt = zelvane::QtSession::start(argc, argv);
  if (!qt) return 1;
  zelvane::PosixFileSystem files;
  const zelvane::QtImageFormats otherFormats;
  return zelvane::runMainWindow(qt->toolkit(), qt->dialogs(), qt->screen(), files, &otherFormats);
}
