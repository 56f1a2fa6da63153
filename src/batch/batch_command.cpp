#include "batch/batch_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/failure_text.h"
#include "batch/input_guard.h"
#include "batch/interrupt_watch.h"
#include "batch/output_names.h"
#include "color/color_classes.h"
#include "core/errno_text.h"
#include "core/shown_name.h"
#include "formats/picture_file.h"
#include "save/save_leftovers.h"

namespace zelvane {
namespace {

constexpr int kAllWritten = 0;
constexpr int kSomeNotWritten = 1;
constexpr int kUsageError = 2;

int usageError(const BatchConsole& console, const std::string& problem) {
  console.err << "zelvane: " << problem << " (see zelvane --help)\n";
  return kUsageError;
}

Failure cannotWriteInto(const std::string& folder, const std::string& why) {
  return {FailureKind::CannotWrite, "cannot write into " + shownName(folder) + ": " + why};
}

// The output folder, made when missing and checked for writing before the
// first file is decoded.
Outcome prepareOutFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return Failure{FailureKind::CannotWrite,
                   "cannot make the folder " + shownName(folder) + ": " + asClause(error.message())};
  if (!std::filesystem::is_directory(folder, error)) return cannotWriteInto(folder, "it is not a folder");
  // As this process is allowed (its effective ids), and a read-only mount too.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return cannotWriteInto(folder, asClause(errnoText(errno)));
  return Done{};
}

// The list of --files-from, open for reading: standard input for "-" (kept
// open), none for "".
using ListStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

int keepOpen(std::FILE*) { return 0; }

Result<ListStream> openList(const std::string& name) {
  if (name.empty()) return ListStream(nullptr, std::fclose);
  if (name == "-") return ListStream(stdin, keepOpen);
  // Not blocking: a FIFO without a writer yet would hold the open until
  // one comes, where no stop can end the wait (FileList waits with poll).
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  ListStream list(fd >= 0 ? ::fdopen(fd, "r") : nullptr, std::fclose);
  if (!list) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return Failure{FailureKind::CannotRead,
                   "cannot read the list " + shownName(name) + ": " + asClause(errnoText(error))};
  }
  return list;
}

// A failure found before anything is written, said on `err`.
int nothingWritten(const BatchConsole& console, const Failure& failure) {
  console.err << "zelvane: " << failure.reason << "; nothing was written\n";
  return kSomeNotWritten;
}

}  // namespace

int runBatch(std::span<const std::string> args, const BatchConsole& console, const Readers& readers) {
  // A batch option without --keep is a batch whose most important part was
  // forgotten: that, rather than the option, is what to point at.
  if (const std::optional<std::string> option = batchOptionWithoutKeep(args)) {
    console.err << "zelvane: " << *option << " needs --keep (the classes that keep their color); see zelvane --help\n";
    return kUsageError;
  }
  const Result<BatchOptions> parsed = parseBatchOptions(args);
  if (!parsed) return usageError(console, parsed.failure().reason);
  const BatchOptions& options = *parsed;
  // Names on the command line that clash are found before anything is
  // written; those of a list only as it is read.
  const Result<std::vector<std::string>> outputs = outputNamesFor(options.outFolder, options.files);
  if (!outputs) return usageError(console, outputs.failure().reason + "; nothing was written");
  const Result<ListStream> list = openList(options.filesFrom);
  if (!list) return nothingWritten(console, list.failure());
  if (const Outcome prepared = prepareOutFolder(options.outFolder); !prepared)
    return nothingWritten(console, prepared.failure());

  // What a killed run left in the folder (its processes are gone).
  removeSaveLeftovers(options.outFolder);
  // Decided before anything is written: a later output cannot replace an
  // input that an earlier file's link led to.
  const std::vector<std::string> kept = outputsThatAreInputs(options.files, *outputs);

  std::stop_source stop;
  FileList files(options.files, list->get() ? ::fileno(list->get()) : -1, options.nullSeparated ? '\0' : '\n',
                 stop.get_token());
  // Sized once: the files opened side by side share it, whatever the
  // memory available does meanwhile.
  MemoryPool memory(options.memoryBytes > 0 ? options.memoryBytes : availableMemory() / 4 * 3);
  SpareCores cores;
  BatchTally tally;
  int signal = 0;
  {
    const InterruptWatch watch(stop);
    BatchConsole watched = console;
    watched.resizes = &watch.resizes();
    tally = runBatchFiles(options, files, kept, watched, readers, memory, cores, stop.get_token());
    signal = watch.signal();
  }
  if (!files.readError().empty())
    console.err << "zelvane: cannot read the list " << shownName(options.filesFrom)
                << " to its end: " << asClause(files.readError()) << "; the names after that were not done\n";
  if (signal != 0) console.err << "zelvane: stopped; the files finished before are kept\n";
  if (!options.quiet || signal != 0) console.out << summaryOf(tally) << '\n';
  if (signal != 0) return 128 + signal;
  // A damaged file is written with what it holds, but not as if all was well.
  const bool allWell =
      tally.refused == 0 && tally.failed == 0 && tally.notDone == 0 && tally.damaged == 0 && files.readError().empty();
  return allWell ? kAllWritten : kSomeNotWritten;
}

namespace {

// An option's entry in the help: its head, then its text wrapped at the
// help's width, each further line indented to the text's column.
std::string helpEntry(const std::string& head, const std::string& text) {
  constexpr std::size_t kWidth = 77;
  std::string entry, line = head;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (line.size() > head.size() && line.size() + 1 + word.size() > kWidth) {
      entry += line + '\n';
      line = std::string(head.size(), ' ');
    } else if (line.size() > head.size()) {
      line += ' ';
    }
    line += word;
  }
  return entry + line + '\n';
}

}  // namespace

std::string batchHelp() {
  return R"(Batch mode, without a window or a display:
  zelvane --keep LIST [--pick COLOR] [--quality N] [--jobs N] [--memory SIZE]
          [--overwrite] [--quiet] [--files-from LIST [--null]] --out DIR
          [FILE...]
  Filters each FILE as Save would and writes it to DIR under its own name
  with the extension .jpg (a/photo.png -> DIR/photo.jpg).
)" +
         helpEntry("  --keep LIST      ",
                   "classes that keep their color, separated by commas: " + colorClassKeyList() + "; or none, or all") +
         R"(  --pick COLOR     also gray the hues within 20 degrees of this color's hue,
                   as a right click with "color correction" ticked
                   (#RRGGBB or R,G,B)
  --quality N      JPEG quality from 1 to 100 (default 80, as Save)
  --jobs N         pictures filtered at once (default: one per processor)
  --memory SIZE    memory the pictures in progress may take together, as
                   500M or 2G (default: three quarters of what is available
                   at the start); a picture waits for its share, and only one
                   larger than SIZE is refused as too large
  --out DIR        the folder to write to (made when missing)
  --overwrite      replace outputs that exist (never an input file)
  --quiet          no progress bar, no summary and no readers' warnings
  --files-from LIST  also the files named in LIST, one a line (- for
                   standard input), read as the run goes: any number of files
  --null           the names in LIST end with a NUL byte (find -print0)
  A damaged file (cut short, corrupt data) is written with what it holds
  and named in a line "zelvane: FILE: damaged: ...".
  Exit status: 0 all written, 1 some refused, failed or damaged, 2 usage
  error, 130 stopped by Ctrl+C (finished files are kept, unfinished ones
  dropped).
)";
}

}  // namespace zelvane
