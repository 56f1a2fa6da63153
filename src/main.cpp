// The program without Qt: the batch, --help, --version and command-line
// mistakes run here; the window is a module (window_module.cpp) opened only
// when asked for, and the batch's readers of PNG, GIF, WebP and TIFF another
// (qt_readers_module.cpp), opened for the first such file.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "batch/batch_command.h"
#include "batch/batch_options.h"
#include "codec/bmp_reader.h"
#include "formats/formats_in_turn.h"
#include "formats/heif_pictures.h"
#include "codec/jpeg_decoder.h"
#include "formats/module_formats.h"
#include "platform/on_demand_module.h"
#include "window_module.h"

int main(int argc, char** argv) {
  // The batch mode needs no display.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (zelvane::asksForBatch(args)) {
    const zelvane::ModuleFormats qtFormats(
        {"zelvane_qt_readers.so", "zelvane_qt_readers_module", "read PNG, GIF, WebP and TIFF pictures"},
        {{0, "\x89PNG\r\n\x1a\n"},
         {0, "GIF8"},
         {8, "WEBP"},
         {0, std::string("II*\0", 4)},
         {0, std::string("MM\0*", 4)}});
    const zelvane::HeifPictures heifPictures;
    // Names read from a list come later, to the jobs' threads, where Qt's
    // readers cannot be set up: a run from a list has them from the start.
    // A file no reader of ours takes needs them too, for the formats its
    // message names.
    const auto takenElsewhere = [&heifPictures](std::span<const std::uint8_t> head) {
      return zelvane::looksLikeBmp(head) || zelvane::looksLikeJpeg(head) || heifPictures.recognises(head);
    };
    if (const zelvane::Result<zelvane::BatchOptions> parsed = zelvane::parseBatchOptions(args); parsed) {
      if (parsed->filesFrom.empty()) qtFormats.openForAnyOf(parsed->files, takenElsewhere);
      else qtFormats.openNow();
    }
    const zelvane::FormatsInTurn otherFormats{&qtFormats, &heifPictures};
    return zelvane::runBatch(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, STDERR_FILENO}, &otherFormats);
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
  const zelvane::OnDemandModule window({"zelvane_window.so", "zelvane_window_module", "open its window"});
  const zelvane::Result<const zelvane::WindowModuleTable*> table = window.table<zelvane::WindowModuleTable>();
  if (!table) {
    std::fprintf(stderr, "zelvane: %s\n", table.failure().reason.c_str());
    return 1;
  }
  return (*table)->run(argc, argv);
}
