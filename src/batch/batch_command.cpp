#include "batch/batch_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/failure_text.h"
#include "batch/input_guard.h"
#include "batch/input_walk.h"
#include "batch/interrupt_watch.h"
#include "batch/output_names.h"
#include "batch/thread_memory.h"
#include "color/color_classes.h"
#include "core/errno_text.h"
#include "core/file_owners.h"
#include "core/process_memory.h"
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

// The list of --files-from, open for reading: standard input for "-" (a
// copy of its descriptor, so that standard input stays open), none for "".
Result<FileDescriptor> openList(const std::string& name) {
  if (name.empty()) return FileDescriptor();
  // Not blocking: a FIFO without a writer yet would hold the open until
  // one comes, where no stop can end the wait (FileList waits with poll).
  FileDescriptor list(name == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                  : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!list.valid())
    return Failure{FailureKind::CannotRead,
                   "cannot read the list " + shownName(name) + ": " + asClause(errnoText(errno))};
  return list;
}

// The names given that are no folders (those are walked).
std::vector<std::string> namesOfFiles(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  std::error_code error;
  for (const std::string& name : names)
    if (!std::filesystem::is_directory(name, error)) files.push_back(name);
  return files;
}

// `found`, one for each of `files`, placed at their places among `names`
// (files is names without some): "" for the others.
std::vector<std::string> givenOrder(std::vector<std::string> found, const std::vector<std::string>& files,
                                    const std::vector<std::string>& names) {
  if (files.size() == names.size()) return found;
  std::vector<std::string> placed(names.size());
  for (std::size_t n = 0, f = 0; n < names.size() && f < files.size(); ++n)
    if (names[n] == files[f]) placed[n] = std::move(found[f++]);
  return placed;
}

// A failure found before anything is written, said on `err`.
int nothingWritten(const BatchConsole& console, const Failure& failure) {
  console.err << "zelvane: " << failure.reason << "; nothing was written\n";
  return kSomeNotWritten;
}

}  // namespace

int runBatch(std::span<const std::string> args, const BatchConsole& console, const Readers& readers) {
  // A mistyped option is the mistake to name, before what it left out.
  if (const std::optional<std::string> unknown = unknownBatchOption(args))
    return usageError(console, "unknown option " + *unknown);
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
  // written; those of a list or a walk only as they are read. A folder to
  // walk has no output of its own.
  const std::vector<std::string> givenFiles = options.recursive ? namesOfFiles(options.files) : options.files;
  const Result<std::vector<std::string>> outputs =
      outputNamesFor({options.outFolder, options.suffix}, givenFiles, options.keepFolders);
  if (!outputs) return usageError(console, outputs.failure().reason + "; nothing was written");
  const Result<FileDescriptor> list = openList(options.filesFrom);
  if (!list) return nothingWritten(console, list.failure());
  if (const Outcome prepared = prepareOutFolder(options.outFolder); !prepared)
    return nothingWritten(console, prepared.failure());

  // What a killed run left in the folder (its processes are gone).
  removeSaveLeftovers(options.outFolder);
  // Decided before anything is written: a later output cannot replace an
  // input that an earlier file's link led to.
  const std::vector<std::string> kept =
      givenOrder(outputsThatAreInputs(givenFiles, *outputs), givenFiles, options.files);

  std::stop_source stop;
  FileList names(options.files, list->get(), options.nullSeparated ? '\0' : '\n', stop.get_token());
  InputWalk inputs(names, options.recursive, options.keepFolders, identityOf(options.outFolder), stop.get_token());
  // Bounded before the threads start, so that they take no address space
  // that the budget below cannot see.
  boundThreadMemory();
  // Sized once: the files opened side by side share it, whatever the
  // memory available does meanwhile.
  MemoryPool memory(options.memoryBytes > 0 ? options.memoryBytes : memoryBudget(readProcessMemory()));
  SpareCores cores;
  BatchTally tally;
  int signal = 0;
  {
    const InterruptWatch watch(stop);
    BatchConsole watched = console;
    watched.resizes = &watch.resizes();
    tally = runBatchFiles(options, inputs, kept, watched, readers, memory, cores, stop);
    signal = watch.signal();
  }
  const FileList& files = names;
  if (!files.readError().empty())
    console.err << "zelvane: cannot read the list " << shownName(options.filesFrom)
                << " to its end: " << asClause(files.readError()) << "; the names after that were not done\n";
  if (!tally.deadOutput.empty()) console.err << "zelvane: " << deadOutputLine(tally) << '\n';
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
// help's width, each further line indented to the text's column (or by
// `indent` when given).
std::string helpEntry(const std::string& head, const std::string& text, std::size_t indent = 0) {
  constexpr std::size_t kWidth = 77;
  std::string entry, line = head;
  const std::size_t column = indent > 0 ? indent : head.size();
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (line.size() > column && line.size() + 1 + word.size() > kWidth) {
      entry += line + '\n';
      line = std::string(column, ' ');
    } else if (line.size() > column) {
      line += ' ';
    }
    line += word;
  }
  return entry + line + '\n';
}

}  // namespace

std::string batchHelp() {
  constexpr std::size_t kHelpColumn = 19;  // where the options' texts begin
  // The usage lines: every option of the table, in its order.
  std::string options;
  for (const BatchOptionRow& row : batchOptionRows()) {
    if (row.name == std::string_view("--keep") || row.name == std::string_view("--out")) continue;
    // A non-breaking mark keeps an option with its value on one line.
    options += std::string(" [") + row.name + (row.valueName[0] ? std::string("\x01") + row.valueName : "") + "]";
  }
  std::string usage = helpEntry("  zelvane --keep LIST", options + " --out DIR [FILE|FOLDER...]", 8);
  std::replace(usage.begin(), usage.end(), '\x01', ' ');
  std::string help = "Batch mode, without a window or a display:\n" + usage +
                     R"(  Filters each FILE as Save would and writes it to DIR under its own name
  with the extension .jpg (a/photo.png -> DIR/photo.jpg). With -r or
  --keep-folders, an output keeps its path, and a name that is not .jpg keeps
  its extension too (2024/IMG_1.HEIC -> DIR/2024/IMG_1.HEIC.jpg), so that
  pictures of one stem never clash.
)";
  for (const BatchOptionRow& row : batchOptionRows()) {
    std::string head = std::string("  ") + row.name;
    if (row.valueName[0]) head += std::string(" ") + row.valueName;
    head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
    std::string text = row.help;
    if (const std::size_t at = text.find("{classes}"); at != std::string::npos)
      text.replace(at, 9, colorClassKeyList());
    help += helpEntry(head, text, kHelpColumn);
  }
  return help + R"(  A damaged file (cut short, corrupt data) is written with what it holds
  and named in a line "zelvane: FILE: damaged: ...".
  Exit status: 0 all written (or skipped with -r or --skip-existing), 1 some
  refused, failed or damaged, 2 usage error, 130 stopped by Ctrl+C (finished
  files are kept, unfinished ones dropped).
)";
}

}  // namespace zelvane
