// The program without Qt: the batch, --help, --version and command-line
// mistakes run here; the window is a module (window_module.cpp) opened only
// when asked for.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/picture_opening.h"
#include "app/program_state.h"
#include "batch/batch_command.h"
#include "formats/child_life.h"
#include "formats/decoder_child.h"
#include "formats/decoder_children.h"
#include "formats/readers.h"
#include "platform/on_demand_module.h"
#include "platform/program_file.h"
#include "window_module.h"

namespace {

// The file as the open dialog would give it: a full path.
std::string fullPath(const std::string& given) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(given, error);
  return error ? given : full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  // The program started again as one of its own decoder children: the
  // libraries that are not ours decode there, limited and shut in.
  if (const std::optional<int> socket = zelvane::decoderChildSocket(argc, argv)) {
    const zelvane::Readers readers;
    zelvane::runDecoderChild(*socket, readers.childDecoders());
  }
  // Decoder children run the program's own file, not "/proc/self/exe": under
  // valgrind or another tool that runs the program in its own process, that
  // is the tool. Read now, before the file can be replaced.
  const std::string self = zelvane::programFile();
  const std::string childProgram = self.empty() ? "/proc/self/exe" : self;
  // The batch mode needs no display.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (zelvane::asksForBatch(args)) {
    zelvane::DecoderChildren children(childProgram);
    const zelvane::Readers readers(zelvane::programModuleFolders(), &children);
    return zelvane::runBatch(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, STDERR_FILENO}, readers);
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
  // The window's pictures of libraries that are not ours decode in a child
  // of the program, as the batch's do.
  zelvane::DecoderChildren children(childProgram);
  const zelvane::Readers readers(zelvane::programModuleFolders(), &children);
  // The picture named on the command line is read and decoded on a thread of
  // its own while the window's module and Qt load, fitted to the box the
  // preview has at a scale of 1 (fitted again should the window's differ).
  std::optional<zelvane::PictureOpening> opening;
  if (line.file) opening.emplace(fullPath(*line.file), readers, zelvane::kPreviewBox);
  const zelvane::OnDemandModule window({"zelvane_window.so", "zelvane_window_module", "open its window"});
  const zelvane::Result<const zelvane::WindowModuleTable*> table = window.table<zelvane::WindowModuleTable>();
  if (!table) {
    std::fprintf(stderr, "zelvane: %s\n", table.failure().reason.c_str());
    return 1;
  }
  return (*table)->run(argc, argv, zelvane::WindowStart{&readers, opening ? &*opening : nullptr});
}
