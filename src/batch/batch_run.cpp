#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/failure_text.h"
#include "batch/batch_file.h"
#include "batch/input_guard.h"
#include "batch/output_names.h"
#include "batch/progress_line.h"
#include "batch/terminal_width.h"
#include "core/errno_text.h"
#include "core/shown_name.h"
#include "core/spare_cores.h"
#include "save/save_leftovers.h"

namespace zelvane {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// The progress line is drawn from its first column, and the cursor is left
// there: clearing from it to the screen's end then removes the line however
// the terminal holds it, whole, wrapped onto several rows by a terminal that
// narrowed and reflowed it, or with a "^C" echoed over its start.
constexpr const char* kClearProgress = "\r\033[J";
// How far the threads may run ahead of the oldest file not yet reported:
// the outcomes waiting to be reported in order are held until then.
constexpr std::size_t kMostAhead = 4096;

struct Finished {
  std::string input;
  FileOutcome outcome;
};

// What the threads share: the list they take names from, and what they hand
// to the reporting thread.
struct SharedRun {
  SharedRun(InputWalk& list, const std::string& outFolder) : files(list), outFolder(identityOf(outFolder)) {}

  // Taking the next file: its name, its place and its output name.
  std::mutex listMutex;
  InputWalk& files;
  std::unordered_set<std::string> foldersMade;   // below the output folder, by the files taken so far
  std::unordered_set<std::string> outputsTaken;  // by the files taken so far
  InputsSeen inputs;                             // the files of the names taken so far
  std::atomic<std::size_t> taken{0};
  std::atomic<long> total{-1};  // known once the list has ended

  // Finished files, until reported in order.
  std::mutex mutex;
  std::condition_variable changed;  // a file finished, or a thread ended
  std::condition_variable room;     // files were reported
  std::map<std::size_t, Finished> finished;
  std::size_t reported = 0;
  int working = 0;  // threads still taking files
  int done = 0;
  double megapixels = 0;

  // The output folder as the run found it, and why it took no more files
  // (the first save that said so).
  const std::optional<FileIdentity> outFolder;
  std::string deadOutput, rerunWhen, restUnread;
};

struct TakenFile {
  std::size_t index;
  std::string input;
  std::string output;
  std::size_t given;    // its place on the command line, or BatchInput::kNotGiven
  bool clash;           // an earlier file of the run has that output name
  std::string refusal;  // why the list's name is no file's name
  std::string failure;  // why a folder could not be walked
};

// The folder an output goes into, made when missing below the output folder
// (once a run), with what a killed run left in it removed.
std::string madeFolderFor(const std::string& output, SharedRun& shared) {
  const std::string folder = std::filesystem::path(output).parent_path().string();
  if (!shared.foldersMade.insert(folder).second) return "";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    shared.foldersMade.erase(folder);
    return "cannot make the folder " + shownName(folder) + ": " + asClause(error.message());
  }
  removeSaveLeftovers(folder);
  return "";
}

std::optional<TakenFile> takeNext(const BatchOptions& options, SharedRun& shared) {
  const std::lock_guard lock(shared.listMutex);
  std::optional<BatchInput> input = shared.files.next();
  if (shared.files.ended()) shared.total = static_cast<long>(shared.taken + (input ? 1 : 0));
  if (!input) return std::nullopt;
  TakenFile file{shared.taken++,           std::move(input->path), "", input->given, false, std::move(input->refusal),
                 std::move(input->failure)};
  if (!file.refusal.empty() || !file.failure.empty()) return file;
  shared.inputs.add(file.input);
  const OutputNaming naming{options.outFolder, options.suffix};
  file.output = input->kept.empty() ? outputPathFor(naming, file.input) : keptOutputPathFor(naming, input->kept);
  file.clash = !shared.outputsTaken.insert(file.output).second;
  if (!file.clash && input->kept.find('/') != std::string::npos) file.failure = madeFolderFor(file.output, shared);
  return file;
}

FileOutcome refusedAsClash(const TakenFile& file) {
  return {FileStatus::Refused,
          shownName(file.input) + " would be written as " + shownName(file.output) +
              ", as an earlier file was; it is skipped",
          0,
          {}};
}

// --overwrite never replaces an input, by whichever name the list gave it.
FileOutcome refusedAsInput(const TakenFile& file) {
  const std::optional<FileIdentity> output = identityOf(file.output);
  const bool itself = output && output == identityOf(file.input);
  return {FileStatus::Refused,
          shownName(file.output) + (itself ? " is the input itself" : " is an input of this run") + "; it is kept",
          0,
          {}};
}

struct DeadOutput {
  std::string reason;     // "cannot write into out: no space left on device"
  std::string rerunWhen;  // "when there is room"
};

// Whether a save failed for a reason of the output folder as a whole, which
// every later file would meet after its decode: full, read-only, or no longer
// there (a folder below it that went missing costs its own files only).
std::optional<DeadOutput> deadOutputOf(int saveError, const BatchOptions& options, const SharedRun& shared) {
  const std::string into = "cannot write into " + shownName(options.outFolder) + ": ";
  switch (saveError) {
    case ENOSPC:
    case EDQUOT: return DeadOutput{into + asClause(errnoText(saveError)), "when there is room"};
    case EROFS: return DeadOutput{into + asClause(errnoText(saveError)), "once it can be written"};
    case ENOENT:
      if (identityOf(options.outFolder) == shared.outFolder) return std::nullopt;
      return DeadOutput{into + "it is no longer there", "once it is back"};
    default: return std::nullopt;
  }
}

// What of the inputs was not read when the run stopped: a list or a walk
// whose end was not reached (names of the command line are counted).
std::string restUnread(const BatchOptions& options, const SharedRun& shared) {
  if (shared.total >= 0) return "";
  if (!options.filesFrom.empty()) return "the rest of the list";
  return options.recursive ? "the rest of the folders" : "";
}

// `ahead`: whether to wait for the reporting thread when too far ahead of it
// (not when this is the reporting thread, doing the work alone).
void filterFiles(const BatchOptions& options, const std::vector<std::string>& kept, const Readers& readers,
                 MemoryPool& memory, SpareCores& cores, std::stop_source& stopSource, SharedRun& shared, bool ahead) {
  const std::stop_token stop = stopSource.get_token();
  while (!stop.stop_requested()) {
    if (ahead) {
      std::unique_lock lock(shared.mutex);
      shared.room.wait(lock, [&] { return shared.taken - shared.reported < kMostAhead || stop.stop_requested(); });
    }
    std::optional<TakenFile> file = takeNext(options, shared);
    if (!file) break;
    FileOutcome outcome;
    if (!file->refusal.empty()) outcome = {FileStatus::Refused, file->refusal, 0, {}};
    else if (!file->failure.empty()) outcome = {FileStatus::Failed, file->failure, 0, {}};
    else if (file->clash) outcome = refusedAsClash(*file);
    else if (file->given < kept.size() && !kept[file->given].empty())
      outcome = {FileStatus::Refused, kept[file->given], 0, {}};
    else if (options.overwrite && shared.inputs.holds(file->output)) outcome = refusedAsInput(*file);
    else if (!stop.stop_requested())
      outcome = filterFile(file->input, file->output, options, readers, memory, cores, stop);
    std::optional<DeadOutput> dead;
    if (outcome.status == FileStatus::Failed) dead = deadOutputOf(outcome.saveError, options, shared);
    if (dead) {
      // Not done, as the files the stop ends now: the run's one line says why.
      outcome = {};
      {
        // What is unread is seen before the stop, which ends the list.
        const std::lock_guard lock(shared.mutex);
        if (shared.deadOutput.empty()) {
          shared.deadOutput = std::move(dead->reason);
          shared.rerunWhen = std::move(dead->rerunWhen);
          shared.restUnread = restUnread(options, shared);
        }
      }
      stopSource.request_stop();
    }
    const std::lock_guard lock(shared.mutex);
    ++shared.done;
    shared.megapixels += outcome.megapixels;
    shared.finished.emplace(file->index, Finished{std::move(file->input), std::move(outcome)});
    shared.changed.notify_one();
  }
  const std::lock_guard lock(shared.mutex);
  --shared.working;
  shared.changed.notify_one();
  cores.countBusyThreads(-1);
}

void count(const FileOutcome& outcome, BatchTally& tally) {
  switch (outcome.status) {
    case FileStatus::Written:
      ++tally.written;
      if (!outcome.notes.damage.empty()) ++tally.damaged;
      break;
    case FileStatus::Refused: ++tally.refused; break;
    case FileStatus::Failed: ++tally.failed; break;
    case FileStatus::NotDone: ++tally.notDone; break;
    case FileStatus::Existing: ++tally.existing; break;
  }
}

// The file's lines: what its reader warned of (not with --quiet), that it
// was damaged, why it was not written.
void report(const Finished& file, const BatchOptions& options, const BatchConsole& console) {
  const FileOutcome& outcome = file.outcome;
  if (!options.quiet)
    for (const std::string& warning : outcome.notes.warnings)
      console.err << "zelvane: " << shownName(file.input) << ": warning: " << asClause(warning) << '\n';
  if (!outcome.notes.damage.empty())
    console.err << "zelvane: " << shownName(file.input) << ": damaged: " << asClause(outcome.notes.damage) << '\n';
  if (!outcome.message.empty()) console.err << "zelvane: " << outcome.message << '\n';
}

// What the reporting thread takes from the workers in one round.
struct Round {
  std::vector<Finished> files;  // the next ones in the list's order
  int done = 0;
  double megapixels = 0;
  bool over = false;  // every thread has ended and every file is taken
};

// Waits for the next file in order, or for the progress interval, and takes
// every file that is next in order.
Round nextRound(SharedRun& shared) {
  Round round;
  std::unique_lock lock(shared.mutex);
  shared.changed.wait_for(lock, kProgressInterval,
                          [&] { return shared.finished.contains(shared.reported) || shared.working == 0; });
  for (auto it = shared.finished.find(shared.reported); it != shared.finished.end();
       it = shared.finished.find(++shared.reported)) {
    round.files.push_back(std::move(it->second));
    shared.finished.erase(it);
  }
  round.done = shared.done;
  round.megapixels = shared.megapixels;
  round.over = shared.working == 0 && shared.finished.empty();
  lock.unlock();
  shared.room.notify_all();
  return round;
}

}  // namespace

BatchTally runBatchFiles(const BatchOptions& options, InputWalk& files, const std::vector<std::string>& kept,
                         const BatchConsole& console, const Readers& readers, MemoryPool& memory, SpareCores& cores,
                         std::stop_source stop) {
  const bool showProgress = console.errIsTerminal && !options.quiet;
  const auto started = std::chrono::steady_clock::now();
  SharedRun shared(files, options.outFolder);
  // A list of unknown length may be long: every thread the options allow.
  const bool listed = !options.filesFrom.empty() || options.recursive;
  const int wanted = options.jobs > 0 ? options.jobs : processorCount();
  const int jobs = listed ? wanted : std::min<int>(wanted, static_cast<int>(options.files.size()));
  // The main thread only reports while the jobs work: its core is theirs
  // until they are joined.
  struct ReportingThread {
    SpareCores& cores;
    explicit ReportingThread(SpareCores& run) : cores(run) { cores.countBusyThreads(-1); }
    ~ReportingThread() { cores.countBusyThreads(1); }
  } reporting(cores);
  std::vector<std::jthread> threads;
  shared.working = jobs;
  for (int t = 0; t < jobs; ++t) {
    cores.countBusyThreads(1);
    try {
      threads.emplace_back([&] { filterFiles(options, kept, readers, memory, cores, stop, shared, true); });
    } catch (const std::system_error&) {
      cores.countBusyThreads(-1);
      const std::lock_guard lock(shared.mutex);
      shared.working -= jobs - t;  // the system allows no more threads: fewer do the work
      break;
    }
  }
  if (threads.empty()) {
    shared.working = 1;
    cores.countBusyThreads(1);
    filterFiles(options, kept, readers, memory, cores, stop, shared, false);
  }

  BatchTally tally;
  unsigned resizesSeen = console.resizes ? console.resizes->load() : 0;
  int columns = showProgress ? terminalColumns(console.errFd) : 0;
  for (bool over = false; !over;) {
    const Round round = nextRound(shared);
    over = round.over;
    // Written without the lock: standard error may block (a full pipe, a
    // paused terminal), and the workers must go on handing files over.
    if (showProgress) console.err << kClearProgress;
    for (const Finished& file : round.files) {
      count(file.outcome, tally);
      report(file, options, console);
    }
    if (showProgress) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (console.resizes && console.resizes->load() != resizesSeen) {
        resizesSeen = console.resizes->load();
        columns = terminalColumns(console.errFd);
      }
      const int total = listed ? static_cast<int>(shared.total.load()) : static_cast<int>(options.files.size());
      console.err << progressLine({round.done, total, round.megapixels, seconds}, columns) << '\r';
      if (over) console.err << kClearProgress;
    }
    console.err.flush();
  }
  // Named on the command line but not begun when the run was stopped.
  const std::lock_guard listLock(shared.listMutex);
  tally.notDone += static_cast<int>(files.givenLeft());
  tally.notPictures = static_cast<int>(files.notPictures());
  const std::lock_guard lock(shared.mutex);
  tally.deadOutput = shared.deadOutput;
  tally.rerunWhen = shared.rerunWhen;
  tally.restUnread = shared.restUnread;
  return tally;
}

std::string summaryOf(const BatchTally& tally) {
  std::string summary = std::to_string(tally.written) + " written";
  if (tally.damaged > 0) summary += " (" + std::to_string(tally.damaged) + " damaged)";
  summary += ", " + std::to_string(tally.refused) + " refused, " + std::to_string(tally.failed) + " failed";
  if (tally.existing > 0) summary += ", " + std::to_string(tally.existing) + " there before (skipped)";
  if (tally.notPictures > 0)
    summary += ", " + std::to_string(tally.notPictures) +
               (tally.notPictures == 1 ? " not a picture" : " not pictures") + " (skipped)";
  if (tally.notDone > 0) summary += ", " + std::to_string(tally.notDone) + " not done (stopped)";
  return summary;
}

std::string deadOutputLine(const BatchTally& tally) {
  std::string line = tally.deadOutput + "; stopped with " + std::to_string(tally.notDone) +
                     (tally.notDone == 1 ? " file" : " files") + " not done";
  if (!tally.restUnread.empty()) line += " and " + tally.restUnread;
  return line + " (re-run with --skip-existing " + tally.rerunWhen + ")";
}

}  // namespace zelvane
