// The window, a module of its own (zelvane_window.so): the program opens it,
// and with it Qt, only when it is asked for the window, so that a batch run
// never loads Qt's libraries.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/command_line.h"
#include "formats/readers.h"
#include "platform/file_system.h"
#include "platform/qt/qt_session.h"
#include "ui/event_loop.h"
#include "window_module.h"

namespace zelvane {
namespace {

int runWindow(int argc, char** argv, const WindowStart& start) {
  const CommandLine line = parseCommandLine(argc, argv);
  // Qt gets its own options only; it keeps argc and argv for its whole life.
  std::vector<char*> qtArgv;
  for (int i : line.forQt) qtArgv.push_back(argv[i]);
  int qtArgc = static_cast<int>(qtArgv.size());
  qtArgv.push_back(nullptr);

  const std::unique_ptr<QtSession> qt = QtSession::start(qtArgc, qtArgv.data());
  if (!qt) return 1;
  PosixFileSystem files;
  return runMainWindow(qt->toolkit(), qt->dialogs(), qt->screen(), files, *start.readers, start.opening);
}

constexpr WindowModuleTable kTable{runWindow};

}  // namespace
}  // namespace zelvane

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_window_module(std::uint32_t version) {
  return version == zelvane::WindowModuleTable::kVersion ? &zelvane::kTable : nullptr;
}
