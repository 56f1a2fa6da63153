#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/batch_file.h"
#include "batch/progress_line.h"
#include "codec/spare_cores.h"

namespace zelvane {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr const char* kClearLine = "\r\033[K";

// What the threads hand to the reporting thread.
struct SharedProgress {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<FileOutcome>> outcomes;  // by file, set once done
  int done = 0;
  double megapixels = 0;
};

// Each job keeps a core busy while it has files; once the files run out, its
// core is free for the helper threads of the jobs still working.
void filterFiles(const BatchOptions& options, const std::vector<std::string>& outputs,
                 const std::vector<std::string>& kept, const OtherFormats* others, const std::stop_token& stop,
                 std::atomic<std::size_t>& next, SharedProgress& shared) {
  for (std::size_t i = next++; i < outputs.size(); i = next++) {
    FileOutcome outcome;
    if (i < kept.size() && !kept[i].empty()) outcome = {FileStatus::Refused, kept[i], 0};
    else if (!stop.stop_requested()) outcome = filterFile(options.files[i], outputs[i], options, others, stop);
    const std::lock_guard lock(shared.mutex);
    ++shared.done;
    shared.megapixels += outcome.megapixels;
    shared.outcomes[i] = std::move(outcome);
    shared.changed.notify_one();
  }
  countBusyThreads(-1);
}

void count(const FileOutcome& outcome, BatchTally& tally) {
  switch (outcome.status) {
    case FileStatus::Written: ++tally.written; break;
    case FileStatus::Refused: ++tally.refused; break;
    case FileStatus::Failed: ++tally.failed; break;
    case FileStatus::NotDone: ++tally.notDone; break;
  }
}

}  // namespace

BatchTally runBatchFiles(const BatchOptions& options, const std::vector<std::string>& outputs,
                         const std::vector<std::string>& kept, const BatchConsole& console, const OtherFormats* others,
                         const std::stop_token& stop) {
  const bool showProgress = console.errIsTerminal && !options.quiet;
  const auto started = std::chrono::steady_clock::now();
  SharedProgress shared;
  shared.outcomes.resize(outputs.size());
  std::atomic<std::size_t> next{0};
  const int jobs = std::min<int>(options.jobs > 0 ? options.jobs : processorCount(), static_cast<int>(outputs.size()));
  // The main thread only reports while the jobs work: its core is theirs
  // until they are joined.
  struct ReportingThread {
    ReportingThread() { countBusyThreads(-1); }
    ~ReportingThread() { countBusyThreads(1); }
  } reporting;
  std::vector<std::jthread> threads;
  for (int t = 0; t < jobs; ++t) {
    countBusyThreads(1);
    try {
      threads.emplace_back([&] { filterFiles(options, outputs, kept, others, stop, next, shared); });
    } catch (const std::system_error&) {
      countBusyThreads(-1);
      break;  // the system allows no more threads: fewer do the work
    }
  }
  if (threads.empty()) {
    countBusyThreads(1);
    filterFiles(options, outputs, kept, others, stop, next, shared);
  }

  BatchTally tally;
  std::unique_lock lock(shared.mutex);
  for (std::size_t reported = 0; reported < outputs.size();) {
    shared.changed.wait_for(lock, kProgressInterval, [&] { return shared.outcomes[reported].has_value(); });
    if (showProgress) console.err << kClearLine;
    for (; reported < outputs.size() && shared.outcomes[reported]; ++reported) {
      const FileOutcome& outcome = *shared.outcomes[reported];
      count(outcome, tally);
      if (!outcome.message.empty()) console.err << "zelvane: " << outcome.message << '\n';
    }
    if (showProgress) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      console.err << progressLine({shared.done, static_cast<int>(outputs.size()), shared.megapixels, seconds});
      if (reported == outputs.size()) console.err << kClearLine;
    }
    console.err.flush();
  }
  return tally;
}

std::string summaryOf(const BatchTally& tally) {
  std::string summary = std::to_string(tally.written) + " written, " + std::to_string(tally.refused) + " refused, " +
                        std::to_string(tally.failed) + " failed";
  if (tally.notDone > 0) summary += ", " + std::to_string(tally.notDone) + " not done (stopped)";
  return summary;
}

}  // namespace zelvane
