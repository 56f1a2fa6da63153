// The names of a batch's list (--files-from): how they are split, a name too
// long to be one refused by itself, a list that cannot be read ending with
// its reason, and a wait for the next name, or a list without end, ended by
// the run's stop.
#include "batch/file_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using namespace std::chrono_literals;

struct Given {
  std::string name;
  bool refused = false;  // given with a refusal
};

struct ListCase {
  const char* what;
  std::string bytes;  // the list's content
  char separator;
  std::vector<Given> names;
  std::string readError;  // the beginning of the reason, "" for none
};

std::string text(std::size_t length, char c) { return std::string(length, c); }

std::vector<ListCase> listCases() {
  const std::size_t longest = FileList::kLongestName;
  return {
      {"lines, an empty one skipped, the last without its end", "a b\n\n-c\nd", '\n', {{"a b"}, {"-c"}, {"d"}}, ""},
      {"names ending in NUL", std::string("a\nb\0\0c\0", 7), '\0', {{"a\nb"}, {"c"}}, ""},
      {"the longest name, then one byte longer, then one more",
       text(longest, 'x') + "\n" + text(longest + 1, 'y') + "\nz\n",
       '\n',
       {{text(longest, 'x')}, {text(48, 'y'), true}, {"z"}},
       ""},
      {"a name far longer than a read",
       "a\n" + text(300000, 'q') + "\nz",
       '\n',
       {{"a"}, {text(48, 'q'), true}, {"z"}},
       ""},
      {"a NUL byte in a list of lines", std::string("a\nb\0c\nd\n", 8), '\n', {{"a"}}, "it holds a NUL byte"},
      {"a list of NUL bytes only", std::string(200000, '\0'), '\n', {}, "it holds a NUL byte"},
  };
}

TEST(FileList, SplitsNamesRefusesOnesTooLongAndStopsAtWhatIsNoList) {
  ScratchFolder scratch;
  for (const ListCase& c : listCases()) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch.file("list");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      FileList list({"given"}, fd, c.separator);
      EXPECT_EQ(list.next(), "given");
      for (const Given& expected : c.names) {
        const std::optional<std::string> name = list.next();
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, expected.name);
        EXPECT_EQ(list.refusal().empty(), !expected.refused) << list.refusal();
        if (expected.refused) {
          EXPECT_NE(list.refusal().find("is longer than 4095 bytes"), std::string::npos) << list.refusal();
        }
      }
      EXPECT_EQ(list.next(), std::nullopt);
      EXPECT_TRUE(list.ended());
      if (c.readError.empty()) {
        EXPECT_EQ(list.readError(), "");
      } else {
        EXPECT_EQ(list.readError().rfind(c.readError, 0), 0u) << list.readError();
      }
    }
    ::close(fd);
  }
}

TEST(FileList, AListThatCannotBeReadSaysWhy) {
  ScratchFolder scratch;
  const int fd = ::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC);  // a folder: read() fails with EISDIR
  ASSERT_GE(fd, 0);
  FileList list({}, fd, '\n');
  EXPECT_EQ(list.next(), std::nullopt);
  EXPECT_EQ(list.readError(), "Is a directory");
  ::close(fd);
}

// A list read in a thread of its own, as a batch's worker reads it, whose
// next() is watched for its end.
struct ListReader {
  std::atomic<bool> over{false};
  std::vector<std::string> names;
  std::thread thread;

  explicit ListReader(FileList& list) {
    thread = std::thread([this, &list] {
      while (std::optional<std::string> name = list.next()) names.push_back(*name);
      over = true;
    });
  }
  ~ListReader() { thread.join(); }
  // Whether next() has given its last name before the deadline (generous:
  // the stop is meant to end it at once, a slow machine may take longer).
  bool endsBefore(std::chrono::steady_clock::duration deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!over && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return over;
  }
};

struct StopCase {
  const char* what;
  std::string path;  // the list's file, or "" for a pipe with nothing more written
  char separator;
  std::string written;             // into the pipe before the stop
  std::vector<std::string> names;  // given before the stop
};

TEST(FileList, AStopEndsAWaitForTheNextNameAndAListWithoutEnd) {
  const StopCase cases[] = {
      {"a pipe with no name yet", "", '\n', "", {}},
      {"a pipe with one name, then none", "", '\n', "first\n", {"first"}},
      {"a name without its end, then nothing", "", '\n', "half", {}},
      {"/dev/zero, names ending in NUL: empty names without end", "/dev/zero", '\0', "", {}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    int pipeEnds[2] = {-1, -1};
    int fd = -1;
    if (c.path.empty()) {
      ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
      fd = pipeEnds[0];
      ASSERT_EQ(::write(pipeEnds[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    } else {
      fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
    }
    std::stop_source stop;
    {
      FileList list({}, fd, c.separator, stop.get_token());
      ListReader reader(list);
      // The reader is held in its wait (or in its list without end) while
      // the stop is not requested.
      EXPECT_FALSE(reader.endsBefore(200ms));
      stop.request_stop();
      EXPECT_TRUE(reader.endsBefore(60s)) << "the stop did not end the list";
      if (reader.over) {
        EXPECT_EQ(reader.names, c.names);
      }
      EXPECT_TRUE(list.ended());
      EXPECT_EQ(list.readError(), "");
      if (!reader.over) ::close(pipeEnds[1]), pipeEnds[1] = -1;  // lets the reader end before the join
    }
    ::close(fd);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  }
}

TEST(FileList, AStopRequestedBeforeGivesNoNameOfTheList) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], "a\n", 2), 2);
  std::stop_source stop;
  stop.request_stop();
  {
    FileList list({"given"}, ends[0], '\n', stop.get_token());
    EXPECT_EQ(list.next(), "given");  // named on the command line: counted as not done by the run
    EXPECT_EQ(list.next(), std::nullopt);
    EXPECT_TRUE(list.ended());
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace zelvane
