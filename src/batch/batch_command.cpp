#include "batch/batch_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/failure_text.h"
#include "batch/input_guard.h"
#include "batch/interrupt_watch.h"
#include "batch/output_names.h"
#include "codec/save_leftovers.h"

namespace zelvane {
namespace {

constexpr int kAllWritten = 0;
constexpr int kSomeNotWritten = 1;
constexpr int kUsageError = 2;

int usageError(const BatchConsole& console, const std::string& problem) {
  console.err << "zelvane: " << problem << " (see zelvane --help)\n";
  return kUsageError;
}

// The output folder, made when missing and checked for writing before the
// first file is decoded; why not, or "".
std::string prepareOutFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot make the folder " + folder + ": " + asClause(error.message());
  if (!std::filesystem::is_directory(folder, error)) return "cannot write into " + folder + ": it is not a folder";
  // As this process is allowed (its effective ids), and a read-only mount too.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot write into " + folder + ": " + asClause(std::strerror(errno));
  return "";
}

}  // namespace

int runBatch(std::span<const std::string> args, const BatchConsole& console, const OtherFormats* others) {
  // A batch option without --keep is a batch whose most important part was
  // forgotten: that, rather than the option, is what to point at.
  if (const std::string option = batchOptionWithoutKeep(args); !option.empty()) {
    console.err << "zelvane: " << option << " needs --keep (the classes that keep their color); see zelvane --help\n";
    return kUsageError;
  }
  const ParsedBatchOptions parsed = parseBatchOptions(args);
  if (!parsed.options) return usageError(console, parsed.problem);
  const BatchOptions& options = *parsed.options;
  const OutputNames names = outputNamesFor(options.outFolder, options.files);
  if (!names.clash.empty()) return usageError(console, names.clash + "; nothing was written");
  if (const std::string problem = prepareOutFolder(options.outFolder); !problem.empty()) {
    console.err << "zelvane: " << problem << "; nothing was written\n";
    return kSomeNotWritten;
  }

  // What a killed run left in the folder (its processes are gone).
  removeSaveLeftovers(options.outFolder);
  // Decided before anything is written: a later output cannot replace an
  // input that an earlier file's link led to.
  const std::vector<std::string> kept = outputsThatAreInputs(options.files, names.outputs);

  std::stop_source stop;
  BatchTally tally;
  int signal = 0;
  {
    const InterruptWatch watch(stop);
    tally = runBatchFiles(options, names.outputs, kept, console, others, stop.get_token());
    signal = watch.signal();
  }
  if (signal != 0) console.err << "zelvane: stopped; the files finished before are kept\n";
  if (!options.quiet || signal != 0) console.out << summaryOf(tally) << '\n';
  if (signal != 0) return 128 + signal;
  return tally.written == static_cast<int>(options.files.size()) ? kAllWritten : kSomeNotWritten;
}

std::string batchHelp() {
  return R"(Batch mode, without a window or a display:
  zelvane --keep LIST [--pick COLOR] [--quality N] [--jobs N] [--overwrite]
          [--quiet] --out DIR FILE...
  Filters each FILE as Save would and writes it to DIR under its own name
  with the extension .jpg (a/photo.png -> DIR/photo.jpg).
  --keep LIST      classes that keep their color, separated by commas: red,
                   orange, yellow, green, cyan, blue, violet; or none, or all
  --pick COLOR     also gray the hues within 20 degrees of this color's hue,
                   as a right click with "color correction" ticked
                   (#RRGGBB or R,G,B)
  --quality N      JPEG quality from 1 to 100 (default 80, as Save)
  --jobs N         pictures filtered at once (default: one per processor)
  --out DIR        the folder to write to (made when missing)
  --overwrite      replace outputs that exist (never an input file)
  --quiet          no progress bar and no summary
  Exit status: 0 all written, 1 some refused or failed, 2 usage error,
  130 stopped by Ctrl+C (finished files are kept, unfinished ones dropped).
)";
}

}  // namespace zelvane
