// The lists of a batch (--files-from) as a hostile or broken source gives
// them, through the real program: a run waiting for a name that does not
// come, or reading a list that never ends, is stopped by Ctrl+C and SIGTERM;
// a list that cannot be read, or holds a name too long to be one, ends the
// run (or that entry) with its reason; names that hold control characters
// or bytes that are no UTF-8 are printed quoted, never raw.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/child_process.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::endsBefore;
using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

const Args kKeep = {"--keep", "red"};

// A program built with AddressSanitizer reserves terabytes of address space
// for its shadow memory at its start, so it cannot start under an address
// space limit (prlimit --as): there the memory it holds is weighed instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Whether the program's main thread has taken SIGINT and SIGTERM to its
// watch (blocked them, for its thread that waits for them): from then on a
// signal stops the run instead of killing the program.
bool watchesSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) {
      const unsigned long long blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (blocked >> (SIGINT - 1) & 1) && (blocked >> (SIGTERM - 1) & 1);
    }
  return false;
}

class BatchLists : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs

  std::string in(const std::string& name) const { return folder_.file("in/" + name); }
  std::string out(const std::string& name) const { return folder_.file("out/" + name); }
  void SetUp() override { std::filesystem::create_directories(folder_.file("in")); }

  Args batchArgs(const Args& options) const {
    Args all = kKeep;
    all.insert(all.end(), {"--out", folder_.file("out")});
    all.insert(all.end(), options.begin(), options.end());
    return all;
  }
};

// The program waits where the case puts it, is sent the signal once it
// watches signals, and ends with 128 + the signal, having written nothing.
TEST_F(BatchLists, CtrlCAndSigtermEndARunWaitingForAListOrReadingOneWithoutEnd) {
  struct Case {
    const char* name;
    bool viaShell;  // --files-from - with standard input open on the FIFO for reading and writing
    Args options;   // FIFO: the scratch FIFO's name
    int signal;
  };
  const std::string fifo = folder_.file("names.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"a FIFO without a writer, Ctrl+C", false, {"--files-from", fifo}, SIGINT},
      {"a FIFO without a writer, SIGTERM", false, {"--files-from", fifo}, SIGTERM},
      {"standard input that holds its writer open, no name yet", true, {"--files-from", "-"}, SIGINT},
      {"/dev/zero as names ending in NUL: empty names without end",
       false,
       {"--null", "--files-from", "/dev/zero"},
       SIGINT},
      {"/dev/zero, SIGTERM", false, {"--null", "--files-from", "/dev/zero"}, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.file("out"));
    Args args = batchArgs(c.options);
    pid_t pid = -1;
    if (c.viaShell) {
      args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" <>\"" + fifo + "\"", ZELVANE_BINARY});
      pid = testing_support::startProgram("/bin/sh", args, scratch_.path());
    } else {
      pid = testing_support::startProgram(ZELVANE_BINARY, args, scratch_.path());
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!watchesSignals(pid) && !endsBefore(pid, 0s) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(endsBefore(pid, 0s)) << "it ended before it was stopped";
    ::kill(pid, c.signal);
    const bool ended = endsBefore(pid, 60s);
    if (!ended) ::kill(pid, SIGKILL);
    const ProgramRun run = testing_support::finishProgram(pid, scratch_.path());
    ASSERT_TRUE(ended) << "the signal did not end it";
    EXPECT_EQ(run.exitStatus, 128 + c.signal) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.err, "zelvane: stopped; the files finished before are kept\n");
    EXPECT_EQ(run.out, "0 written, 0 refused, 0 failed\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder_.file("out")));
  }
}

// A list that cannot be read to its end ends the run with its reason and
// exit 1; a name too long to be one is refused by itself and the names after
// it are done. /dev/zero without --null is a list of NUL bytes, no line: it
// ends at once, without growing, under prlimit --as=400M (the memory it held
// is weighed as well, and only that in a sanitized build).
TEST_F(BatchLists, AListThatCannotBeReadEndsTheRunAndANameTooLongIsRefusedAlone) {
  writeBmpFile(in("a.bmp"), blockPixels(32, 32));
  writeBmpFile(in("b.bmp"), blockPixels(48, 32));
  const std::string tooLong(5000, 'n');
  writeText(folder_.file("long-list"), in("a.bmp") + "\n" + tooLong + "\n" + in("b.bmp") + "\n");
  std::filesystem::create_directories(folder_.file("a-folder"));
  struct Case {
    const char* name;
    Args options;
    std::string said;  // standard error, whole
    std::string summary;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"/dev/zero without --null",
       {"--files-from", "/dev/zero"},
       "zelvane: cannot read the list /dev/zero to its end: it holds a NUL byte, which no file name has (names that "
       "end in NUL need --null); the names after that were not done\n",
       "0 written, 0 refused, 0 failed\n",
       {}},
      {"a folder as the list",
       {"--files-from", folder_.file("a-folder")},
       "zelvane: cannot read the list " + folder_.file("a-folder") +
           " to its end: is a directory; the names after that were not done\n",
       "0 written, 0 refused, 0 failed\n",
       {}},
      {"a name longer than PATH_MAX between two good ones",
       {"--files-from", folder_.file("long-list")},
       "zelvane: a name in the list is longer than 4095 bytes, the most a name may be (" + std::string(48, 'n') +
           "...); it is skipped\n",
       "2 written, 1 refused, 0 failed\n",
       {"a.jpg", "b.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.file("out"));
    Args args = batchArgs(c.options);
    std::string program = ZELVANE_BINARY;
    if (!kSanitized) {
      args.insert(args.begin(), {"--as=400000000", "--", program});
      program = "/usr/bin/prlimit";
    }
    const pid_t pid = testing_support::startProgram(program, args, scratch_.path());
    ASSERT_GT(pid, 0);
    long largestKilobytes = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!endsBefore(pid, 0s) && std::chrono::steady_clock::now() < deadline) {
      largestKilobytes = std::max(largestKilobytes, statusKilobytes(std::to_string(pid), "VmHWM"));
      // Stopped from growing when it would: the test's verdict, not the machine's memory.
      if (largestKilobytes > 400 * 1024) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(2ms);
    }
    if (!endsBefore(pid, 0s)) ::kill(pid, SIGKILL);
    const ProgramRun run = testing_support::finishProgram(pid, scratch_.path());
    EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(run.out, c.summary);
    // The sanitizers' own memory included; a list read whole would be far more.
    EXPECT_LT(largestKilobytes, 300 * 1024);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.file("out")))
      written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
  }
}

// Each name is printed as bash's $'...' quotes it when it holds a control
// character or a byte that is no UTF-8: a new line cannot forge a second
// "zelvane:" line, an escape sequence never reaches the terminal. The lines
// are those of a file that is no picture (its input named), and of a picture
// whose output exists (its output named).
TEST_F(BatchLists, NamesWithControlCharactersOrNoUtf8ArePrintedQuoted) {
  struct Case {
    const char* name;
    std::string stem;   // of the file's name
    std::string shown;  // the stem as printed
  };
  const Case cases[] = {
      {"an escape sequence", "esc\x1B[31mred", "esc\\e[31mred"},
      {"a new line that would forge a line", "new\nzelvane: all is well", "new\\nzelvane: all is well"},
      {"a byte that is no UTF-8", "bad\xFF", "bad\\377"},
      {"a blank is left as it is", "with blank", ""},
  };
  std::filesystem::create_directories(folder_.file("out"));
  std::string list;
  std::string said;
  for (const Case& c : cases) {
    const std::string note = c.stem + " notes.bmp", photo = c.stem + ".bmp";
    writeText(in(note), "not a picture");
    writeBmpFile(in(photo), blockPixels(32, 32));
    writeText(out(c.stem + ".jpg"), "taken");
    list += in(note) + '\0' + in(photo) + '\0';
    const auto shown = [&](const std::string& path, const std::string& rest) {
      return c.shown.empty() ? path + c.stem + rest : "$'" + path + c.shown + rest + "'";
    };
    said += "zelvane: cannot open " + shown(in(""), " notes.bmp") + ": it is not a picture";
    said += "\nzelvane: " + shown(out(""), ".jpg") + " exists already; it is kept (--overwrite replaces it)\n";
  }
  writeText(folder_.file("list"), list);
  const ProgramRun run = testing_support::runProgram(
      ZELVANE_BINARY, batchArgs({"--null", "--files-from", folder_.file("list")}), scratch_.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << "an escape byte reached standard error";
  // "cannot open NAME: it is not a picture Zelvane reads (...)" names the formats after the reason.
  std::string err = run.err;
  for (std::size_t at = 0; (at = err.find(" Zelvane reads (", at)) != std::string::npos;)
    err.erase(at, err.find('\n', at) - at);
  EXPECT_EQ(err, said);
}

}  // namespace
}  // namespace zelvane
