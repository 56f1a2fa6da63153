#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "batch/batch_command.h"
#include "codec/formats_in_turn.h"
#include "codec/heif_pictures.h"
#include "platform/file_system.h"
#include "platform/qt/qt_image_formats.h"
#include "platform/qt/qt_reader_host.h"
#include "platform/qt/qt_session.h"
#include "ui/event_loop.h"

namespace {

// The file as the open dialog would give it: a full path.
std::string fullPath(const std::string& given) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(given, error);
  return error ? given : full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  // The batch mode runs before any Qt session: it needs no display.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (zelvane::asksForBatch(args)) {
    // Owns Qt's readers until the batch is over, so that they are unloaded
    // in order rather than by the exit handlers.
    const zelvane::QtReaderHost readerHost;
    const zelvane::QtImageFormats qtFormats;
    const zelvane::HeifPictures heifPictures;
    const zelvane::FormatsInTurn otherFormats{&qtFormats, &heifPictures};
    return zelvane::runBatch(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1}, &otherFormats);
  }
  const zelvane::CommandLine line = zelvane::parseCommandLine(argc, argv);
  switch (line.action) {
    case zelvane::StartAction::Help:
      std::fputs((zelvane::helpText() + "\n" + zelvane::batchHelp()).c_str(), stdout);
      return 0;
    case zelvane::StartAction::Version: std::fputs(zelvane::versionText().c_str(), stdout); return 0;
    case zelvane::StartAction::Mistake:
      std::fprintf(stderr, "zelvane: %s\nTry 'zelvane --help' for more information.\n", line.mistake.c_str());
      return 2;
    case zelvane::StartAction::Window: break;
  }

  // Qt gets its own options only; it keeps argc and argv for its whole life.
  std::vector<char*> qtArgv;
  for (int i : line.forQt) qtArgv.push_back(argv[i]);
  int qtArgc = static_cast<int>(qtArgv.size());
  qtArgv.push_back(nullptr);

  const std::unique_ptr<zelvane::QtSession> qt = zelvane::QtSession::start(qtArgc, qtArgv.data());
  if (!qt) return 1;
  zelvane::PosixFileSystem files;
  const zelvane::QtImageFormats qtFormats;
  const zelvane::HeifPictures heifPictures;
  const zelvane::FormatsInTurn otherFormats{&qtFormats, &heifPictures};
  const std::optional<std::string> startFile =
      line.file ? std::optional<std::string>(fullPath(*line.file)) : std::nullopt;
  return zelvane::runMainWindow(qt->toolkit(), qt->dialogs(), qt->screen(), files, &otherFormats, startFile);
}
